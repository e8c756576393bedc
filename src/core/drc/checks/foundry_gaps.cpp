#include "drc/checks/foundry_gaps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "geo/region_distance.hpp"
#include "util/saturate.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc::checks {

using geo::PolygonF64;
using geo::PolygonWithHolesF64;
using geo::Vector2;

namespace {

struct Edge {
    Vector2 a, b;  // material on the left
    uint32_t island;
    uint32_t ring;  // unique per outline
};

std::vector<Edge> outline_edges(std::span<const PolygonWithHolesF64> islands, uint32_t& ring_counter) {
    std::vector<Edge> out;
    const auto push = [&](std::vector<Vector2> ring, bool ccw, uint32_t island) {
        double area2 = 0.0;
        for (size_t i = 0; i < ring.size(); ++i) area2 += ring[i].cross(ring[(i + 1) % ring.size()]);
        if (area2 == 0.0) return;
        if ((area2 > 0) != ccw) std::reverse(ring.begin(), ring.end());
        const uint32_t r = ring_counter++;
        for (size_t i = 0; i < ring.size(); ++i) {
            const Vector2 p = ring[i], q = ring[(i + 1) % ring.size()];
            if ((q - p).length_squared() > 1e-18) out.push_back({p, q, island, r});
        }
    };
    for (uint32_t k = 0; k < islands.size(); ++k) {
        push(islands[k].outer.vertices(), true, k);
        for (const PolygonF64& h : islands[k].holes) push(h.vertices(), false, k);
    }
    return out;
}

util::IndexBox box_of(const Edge& e, double grow) {
    return {util::floor_to_i32(std::fmin(e.a.x, e.b.x) - grow), util::floor_to_i32(std::fmin(e.a.y, e.b.y) - grow),
            util::ceil_to_i32(std::fmax(e.a.x, e.b.x) + grow), util::ceil_to_i32(std::fmax(e.a.y, e.b.y) + grow)};
}

util::SpatialIndex index_of(const std::vector<Edge>& edges) {
    util::SpatialIndex index;
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(edges.size());
    for (uint32_t i = 0; i < edges.size(); ++i) entries.push_back({box_of(edges[i], 0.0), i});
    index.insert_many(entries);
    return index;
}

Vector2 nearest_on(Vector2 p, Vector2 a, Vector2 b) {
    const Vector2 d = b - a;
    const double l2 = d.length_squared();
    if (l2 <= 0) return a;
    const double t = std::clamp((p - a).dot(d) / l2, 0.0, 1.0);
    return a + d * t;
}

double orient(Vector2 a, Vector2 b, Vector2 c) { return (b - a).cross(c - a); }

// The nearest points of two segments.
double segment_distance(Vector2 p0, Vector2 p1, Vector2 q0, Vector2 q1, Vector2& from, Vector2& to) {
    const double d1 = orient(p0, p1, q0), d2 = orient(p0, p1, q1), d3 = orient(q0, q1, p0), d4 = orient(q0, q1, p1);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        const double t = d3 / (d3 - d4);
        from = to = p0 + (p1 - p0) * t;
        return 0.0;
    }
    double best = std::numeric_limits<double>::infinity();
    const auto consider = [&](Vector2 f, Vector2 t) {
        const double d = (t - f).length();
        if (d < best) best = d, from = f, to = t;
    };
    consider(p0, nearest_on(p0, q0, q1));
    consider(p1, nearest_on(p1, q0, q1));
    consider(nearest_on(q0, p0, p1), q0);
    consider(nearest_on(q1, p0, p1), q1);
    return best;
}

// The part of segment p0 -> p1 on the empty side (right, closed) of edge e,
// or on its material side (left) when `material`; false when nothing of it
// is.
bool clip_to_side(const Edge& e, Vector2& p0, Vector2& p1, bool material) {
    const Vector2 d = e.b - e.a;
    const Vector2 n = material ? Vector2{d.y, -d.x} : Vector2{-d.y, d.x};  // away from the side kept
    const double s0 = n.dot(p0 - e.a), s1 = n.dot(p1 - e.a);
    const double tol = 1e-9 * d.length();
    if (s0 > tol && s1 > tol) return false;
    if (s0 > tol) p0 = p0 + (p1 - p0) * (s0 / (s0 - s1));
    else if (s1 > tol) p1 = p0 + (p1 - p0) * (s0 / (s0 - s1));
    return true;
}

// The part of p0 -> p1 whose projection on q0 -> q1 lies within `reach` of
// it: the marker of a facing pair.
void within_reach(Vector2& p0, Vector2& p1, Vector2 q0, Vector2 q1, double reach) {
    const Vector2 d = q1 - q0;
    const double len = d.length();
    if (len <= 0) return;
    const Vector2 u = d * (1.0 / len);
    const double s0 = (p0 - q0).dot(u), s1 = (p1 - q0).dot(u);
    if (std::fabs(s1 - s0) < 1e-12) return;
    const auto at = [&](double s) { return p0 + (p1 - p0) * ((s - s0) / (s1 - s0)); };
    const double lo = -reach, hi = len + reach;
    const Vector2 a = s0 < lo ? at(lo) : s0 > hi ? at(hi) : p0;
    const Vector2 b = s1 < lo ? at(lo) : s1 > hi ? at(hi) : p1;
    p0 = a, p1 = b;
}

}  // namespace

std::vector<Gap> facing_gaps(std::span<const PolygonWithHolesF64> a, std::span<const PolygonWithHolesF64> b, bool same,
                             double limit, const std::function<bool(uint32_t, uint32_t)>& keep, GapSide side) {
    std::vector<Gap> pairs;
    if (!(limit > 0)) return pairs;
    const bool material = side == GapSide::Material;
    // The islands of both sides by box, for the test of what lies between.
    util::SpatialIndex islands;
    {
        std::vector<util::SpatialIndex::Entry> entries;
        const auto add = [&](std::span<const PolygonWithHolesF64> list, uint32_t offset) {
            for (uint32_t k = 0; k < list.size(); ++k) {
                const geo::AABB bb = list[k].outer.aabb();
                entries.push_back({{bb.min.x, bb.min.y, bb.max.x, bb.max.y}, offset + k});
            }
        };
        add(a, 0);
        if (!same) add(b, static_cast<uint32_t>(a.size()));
        islands.insert_many(entries);
    }
    const auto island = [&](uint32_t k) -> const PolygonWithHolesF64& { return k < a.size() ? a[k] : b[k - a.size()]; };
    const auto in_material = [&](Vector2 p) {
        bool inside = false;
        islands.query({util::floor_to_i32(p.x), util::floor_to_i32(p.y), util::ceil_to_i32(p.x), util::ceil_to_i32(p.y)},
                      [&](uint32_t k) { inside = inside || geo::region_contains(island(k), p); });
        return inside;
    };
    uint32_t rings = 0;
    const std::vector<Edge> ea = outline_edges(a, rings);
    const std::vector<Edge> eb_own = same ? std::vector<Edge>{} : outline_edges(b, rings);
    const std::vector<Edge>& eb = same ? ea : eb_own;
    const util::SpatialIndex index = index_of(eb);
    std::vector<uint32_t> hits;
    for (uint32_t i = 0; i < ea.size(); ++i) {
        const Edge& e1 = ea[i];
        hits.clear();
        index.query(box_of(e1, limit), [&](uint32_t j) {
            if (!same || j > i) hits.push_back(j);
        });
        std::sort(hits.begin(), hits.end());
        for (uint32_t j : hits) {
            const Edge& e2 = eb[j];
            if (!keep(e1.island, e2.island)) continue;
            const Vector2 d1 = e1.b - e1.a, d2 = e2.b - e2.a;
            if (!(d1.dot(d2) < 0)) continue;  // not facing
            // Edges of one outline meeting at a corner are the outline itself.
            if (same && e1.ring == e2.ring && (e1.b == e2.a || e2.b == e1.a)) continue;
            Vector2 p0 = e1.a, p1 = e1.b, q0 = e2.a, q1 = e2.b;
            if (!clip_to_side(e1, q0, q1, material) || !clip_to_side(e2, p0, p1, material)) continue;
            Gap g;
            g.distance = segment_distance(p0, p1, q0, q1, g.from, g.to);
            if (!(g.distance < limit)) continue;
            // Touching material is one material; and a pair whose line
            // crosses the wrong thing is shielded (or is no gap at all).
            if (!(g.distance > 1e-9)) continue;
            const Vector2 mid = (g.from + g.to) * 0.5;
            if (material ? !geo::region_contains(a[e1.island], mid) : in_material(mid)) continue;
            g.island_a = e1.island;
            g.island_b = e2.island;
            within_reach(p0, p1, q0, q1, limit);
            within_reach(q0, q1, e1.a, e1.b, limit);
            g.min_x = std::fmin(std::fmin(p0.x, p1.x), std::fmin(q0.x, q1.x));
            g.min_y = std::fmin(std::fmin(p0.y, p1.y), std::fmin(q0.y, q1.y));
            g.max_x = std::fmax(std::fmax(p0.x, p1.x), std::fmax(q0.x, q1.x));
            g.max_y = std::fmax(std::fmax(p0.y, p1.y), std::fmax(q0.y, q1.y));
            pairs.push_back(g);
        }
    }
    // One gap per place: pairs of one island pair whose markers touch.
    std::vector<uint32_t> parent(pairs.size());
    std::iota(parent.begin(), parent.end(), 0u);
    const auto find = [&](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    {
        util::SpatialIndex index2;
        std::vector<util::SpatialIndex::Entry> entries;
        const auto box = [](const Gap& g) {
            return util::IndexBox{util::floor_to_i32(g.min_x), util::floor_to_i32(g.min_y), util::ceil_to_i32(g.max_x),
                                  util::ceil_to_i32(g.max_y)};
        };
        for (uint32_t k = 0; k < pairs.size(); ++k) entries.push_back({box(pairs[k]), k});
        index2.insert_many(entries);
        for (uint32_t k = 0; k < pairs.size(); ++k) {
            const Gap& g = pairs[k];
            index2.query(box(g), [&](uint32_t m) {
                const Gap& h = pairs[m];
                const bool same_pair = (g.island_a == h.island_a && g.island_b == h.island_b) ||
                                       (same && g.island_a == h.island_b && g.island_b == h.island_a);
                if (!same_pair) return;
                if (h.min_x > g.max_x || h.max_x < g.min_x || h.min_y > g.max_y || h.max_y < g.min_y) return;
                const uint32_t x = find(k), y = find(m);
                if (x != y) parent[std::max(x, y)] = std::min(x, y);
            });
        }
    }
    std::vector<Gap> out;
    std::vector<uint32_t> slot(pairs.size(), UINT32_MAX);
    for (uint32_t k = 0; k < pairs.size(); ++k) {
        const uint32_t r = find(k);
        if (slot[r] == UINT32_MAX) {
            slot[r] = static_cast<uint32_t>(out.size());
            out.push_back(pairs[k]);
            continue;
        }
        Gap& g = out[slot[r]];
        const Gap& h = pairs[k];
        g.min_x = std::fmin(g.min_x, h.min_x);
        g.min_y = std::fmin(g.min_y, h.min_y);
        g.max_x = std::fmax(g.max_x, h.max_x);
        g.max_y = std::fmax(g.max_y, h.max_y);
        if (h.distance < g.distance) g.distance = h.distance, g.from = h.from, g.to = h.to;
    }
    return out;
}

double outline_distance(const PolygonWithHolesF64& a, std::span<const PolygonWithHolesF64> b, double limit,
                        Vector2* from, Vector2* to) {
    uint32_t rings = 0;
    const std::vector<Edge> ea = outline_edges(std::span(&a, 1), rings);
    const std::vector<Edge> eb = outline_edges(b, rings);
    const util::SpatialIndex index = index_of(eb);
    double best = std::numeric_limits<double>::infinity();
    for (const Edge& e1 : ea)
        index.query(box_of(e1, limit), [&](uint32_t j) {
            Vector2 f, t;
            const double d = segment_distance(e1.a, e1.b, eb[j].a, eb[j].b, f, t);
            if (d < best) {
                best = d;
                if (from) *from = f;
                if (to) *to = t;
            }
        });
    return best;
}

}  // namespace qel::drc::checks
