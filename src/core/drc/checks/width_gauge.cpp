#include "drc/checks/width_gauge.hpp"

#include <algorithm>
#include <cmath>

#include "geo/pip.hpp"
#include "util/saturate.hpp"

namespace qel::drc::checks {

using geo::PolygonF64;
using geo::Vector2;

namespace {

// Boolean results carry coordinates scaled by 2^16, so an outline a finding
// shares with its material lies within far less than this of it.
constexpr double kOnOutline = 1e-3;

util::IndexBox box_around(Vector2 a, Vector2 b, double grow) {
    return {util::floor_to_i32(std::fmin(a.x, b.x) - grow), util::floor_to_i32(std::fmin(a.y, b.y) - grow),
            util::ceil_to_i32(std::fmax(a.x, b.x) + grow), util::ceil_to_i32(std::fmax(a.y, b.y) + grow)};
}

void push_ring(std::vector<Vector2> ring, bool ccw, uint32_t island, std::vector<Vector2>& from,
               std::vector<Vector2>& to, std::vector<uint32_t>& owner) {
    double area2 = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) area2 += ring[i].cross(ring[(i + 1) % ring.size()]);
    if ((area2 > 0) != ccw) std::reverse(ring.begin(), ring.end());
    for (size_t i = 0; i < ring.size(); ++i) {
        from.push_back(ring[i]);
        to.push_back(ring[(i + 1) % ring.size()]);
        owner.push_back(island);
    }
}

}  // namespace

WidthGauge::WidthGauge(std::span<const geo::PolygonWithHolesF64> islands, double reach) : reach_(reach) {
    std::vector<Vector2> from, to;
    std::vector<uint32_t> owner;
    for (uint32_t k = 0; k < islands.size(); ++k) {
        // Outers counter-clockwise and holes clockwise: the material is on
        // the left of every edge.
        push_ring(islands[k].outer.vertices(), true, k, from, to, owner);
        for (const PolygonF64& h : islands[k].holes) push_ring(h.vertices(), false, k, from, to, owner);
    }
    std::vector<util::SpatialIndex::Entry> entries;
    for (size_t i = 0; i < from.size(); ++i) {
        if ((to[i] - from[i]).length_squared() < 1e-18) continue;
        entries.push_back({box_around(from[i], to[i], 0.0), static_cast<uint32_t>(edges_.size())});
        edges_.push_back({from[i], to[i], owner[i]});
    }
    index_.insert_many(entries);
}

// Where two facing outlines do not overlap along their length, the
// material between them is as narrow as their nearest ends are apart (two
// concave corners of a shifted wire, the joint of two offset blocks): the
// distance between the part p0 -> p1 of one edge and the edge c, when they
// run in opposite directions with each on the material side of the other.
// Edges that meet at a corner are one outline, not two sides.
static double across_corners(Vector2 p0, Vector2 p1, const WidthGauge::Edge& c) {
    const Vector2 d = p1 - p0, cd = c.b - c.a;
    if (!(d.dot(cd) < 0)) return std::numeric_limits<double>::infinity();
    if (c.a == p1 || c.b == p0) return std::numeric_limits<double>::infinity();
    // Keep of each the part on the material side (left) of the other.
    const auto clip = [](Vector2& a, Vector2& b, Vector2 o, Vector2 dir) {
        const Vector2 n{-dir.y, dir.x};
        const double s0 = n.dot(a - o), s1 = n.dot(b - o);
        const double tol = -1e-9 * dir.length();
        if (s0 < tol && s1 < tol) return false;
        if (s0 < tol) a = a + (b - a) * (s0 / (s0 - s1));
        else if (s1 < tol) b = a + (b - a) * (s0 / (s0 - s1));
        return true;
    };
    Vector2 q0 = c.a, q1 = c.b;
    if (!clip(q0, q1, p0, d) || !clip(p0, p1, c.a, cd)) return std::numeric_limits<double>::infinity();
    const auto point_segment = [](Vector2 p, Vector2 a, Vector2 b) {
        const Vector2 ab = b - a;
        const double l2 = ab.length_squared();
        const double t = l2 > 0 ? std::clamp((p - a).dot(ab) / l2, 0.0, 1.0) : 0.0;
        return (p - (a + ab * t)).length();
    };
    return std::fmin(std::fmin(point_segment(p0, q0, q1), point_segment(p1, q0, q1)),
                     std::fmin(point_segment(q0, p0, p1), point_segment(q1, p0, p1)));
}

// The narrowest normal distance from the part [t0, t1] (lengths along the
// edge) of e to the other outlines of its island. Along e the distance to
// one opposite edge is linear, so its least value is at an end of the part
// where the normal meets that edge.
double WidthGauge::narrowest_from(const Edge& e, double t0, double t1) const {
    const Vector2 d = e.b - e.a;
    const double len = d.length();
    const Vector2 u = d * (1.0 / len), n{-u.y, u.x};
    double best = std::numeric_limits<double>::infinity();
    index_.query(box_around(e.a, e.b, reach_ + 2.0), [&](uint32_t id) {
        const Edge& c = edges_[id];
        if (c.island != e.island || (&c == &e)) return;
        const Vector2 cd = c.b - c.a;
        const double nd = n.cross(cd);
        if (std::fabs(nd) < 1e-12) return;  // parallel to the normal: never met head on
        // For the normal from a + t u: hit distance h(t) = h0 + t hk and
        // position on c lambda(t) = l0 + t lk, both linear in t.
        const Vector2 q = c.a - e.a;
        const double h0 = q.cross(cd) / nd, hk = -u.cross(cd) / nd;
        const double l0 = q.cross(n) / nd, lk = -u.cross(n) / nd;
        double lo = t0, hi = t1;
        // lambda in [0, 1]
        const auto clip = [&](double c0, double ck, double lower, double upper) {
            if (std::fabs(ck) < 1e-15) {
                if (c0 < lower - 1e-9 || c0 > upper + 1e-9) hi = lo - 1.0;
                return;
            }
            double ta = (lower - c0) / ck, tb = (upper - c0) / ck;
            if (ta > tb) std::swap(ta, tb);
            lo = std::fmax(lo, ta);
            hi = std::fmin(hi, tb);
        };
        clip(l0, lk, 0.0, 1.0);
        // h above 0: outlines that coincide (the two sides of a slit) meet at
        // no distance and are no width.
        clip(h0, hk, 1e-6, std::numeric_limits<double>::infinity());
        // A single point (the normal through a shared corner) measures
        // nothing; a stretch does.
        if (hi - lo > 1e-9) best = std::fmin(best, std::fmin(h0 + lo * hk, h0 + hi * hk));
        best = std::fmin(best, across_corners(e.a + u * t0, e.a + u * t1, c));
    });
    return best;
}

double WidthGauge::measure(const PolygonF64& finding) const {
    const std::vector<Vector2>& ring = finding.vertices();
    if (ring.size() < 3) return std::numeric_limits<double>::infinity();
    const geo::AABB fb = finding.aabb();
    double best = std::numeric_limits<double>::infinity();
    std::vector<double> cuts;
    index_.query({fb.min.x - 1, fb.min.y - 1, fb.max.x + 1, fb.max.y + 1}, [&](uint32_t id) {
        const Edge& e = edges_[id];
        const Vector2 d = e.b - e.a;
        const double len = d.length();
        const Vector2 u = d * (1.0 / len);
        // Where the edge enters or leaves the finding: its crossings with
        // the finding's outline and the finding's corners on it.
        cuts.assign({0.0, len});
        for (size_t i = 0; i < ring.size(); ++i) {
            const Vector2 p = ring[i], r = ring[(i + 1) % ring.size()] - p;
            const Vector2 w = p - e.a;
            const double along = w.dot(u);
            if (std::fabs(w.cross(u)) <= kOnOutline && along > 0 && along < len) cuts.push_back(along);
            const double den = u.cross(r);
            if (std::fabs(den) < 1e-12) continue;
            const double t = w.cross(r) / den, s = w.cross(u) / den;
            if (t > 0 && t < len && s >= 0 && s <= 1) cuts.push_back(t);
        }
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            const double t0 = cuts[k], t1 = cuts[k + 1];
            if (t1 - t0 < 1e-9) continue;
            const Vector2 mid = e.a + u * (0.5 * (t0 + t1));
            if (!geo::point_in_polygon(ring, mid.x, mid.y, kOnOutline)) continue;
            best = std::fmin(best, narrowest_from(e, t0, t1));
        }
    });
    return best;
}

}  // namespace qel::drc::checks
