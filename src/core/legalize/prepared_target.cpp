#include "legalize/prepared_target.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "geo/coverage.hpp"
#include "geo/pip.hpp"
#include "util/saturate.hpp"

namespace qel::legalize {
namespace {

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
constexpr int32_t kHighest = std::numeric_limits<int32_t>::max();

int32_t pad_down(double v) {
    const int32_t f = util::floor_to_i32(v);
    return f == kLowest ? f : f - 1;
}
int32_t pad_up(double v) {
    const int32_t c = util::ceil_to_i32(v);
    return c == kHighest ? c : c + 1;
}

// Where the segment P-Q runs through the open interior of the convex
// polygon (orientation sign `r`): each polygon edge keeps the open interval
// of parameters where the segment is strictly on its inner side; the
// segment passes through the interior when the intersection of the
// intervals has length. Touching an edge or a corner gives an empty
// intersection; lying along an edge gives an empty interval. Returns the
// middle parameter of the passage, or a negative value.
double passage_through(std::span<const Vector2> poly, double r, Vector2 P, Vector2 Q) {
    constexpr double kSlack = 1e-12;  // parameter slack against rounding at shared corners
    double lo = 0.0, hi = 1.0;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2 a = poly[i], b = poly[(i + 1) % n];
        const double g0 = r * (b - a).cross(P - a);
        const double g1 = r * (b - a).cross(Q - a);
        if (g0 <= 0 && g1 <= 0) return -1;
        if (g0 > 0 && g1 > 0) continue;
        const double tz = g0 / (g0 - g1);
        if (g0 > 0)
            hi = std::min(hi, tz);
        else
            lo = std::max(lo, tz);
        if (hi - lo <= kSlack) return -1;
    }
    return (lo + hi) / 2;
}

// Liang-Barsky: does the closed segment P-Q meet the closed box?
bool segment_meets_box(Vector2 P, Vector2 Q, double x0, double y0, double x1, double y1) {
    double lo = 0.0, hi = 1.0;
    const double d[2] = {Q.x - P.x, Q.y - P.y};
    const double p0[2] = {P.x, P.y}, mins[2] = {x0, y0}, maxs[2] = {x1, y1};
    for (int a = 0; a < 2; ++a) {
        if (d[a] == 0) {
            if (p0[a] < mins[a] || p0[a] > maxs[a]) return false;
            continue;
        }
        double t0 = (mins[a] - p0[a]) / d[a], t1 = (maxs[a] - p0[a]) / d[a];
        if (t0 > t1) std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi) return false;
    }
    return true;
}

// A block's box, vertex sum (for its centroid) and twice its signed area,
// read in one pass over its outline.
struct BlockOutline {
    double min_x, max_x, min_y, max_y, sx = 0, sy = 0, area2 = 0;
};

BlockOutline outline_of(std::span<const Vector2> block) {
    BlockOutline o{block[0].x, block[0].x, block[0].y, block[0].y};
    for (size_t i = 0; i < block.size(); ++i) {
        const Vector2 p = block[i], q = block[(i + 1) % block.size()];
        o.min_x = std::min(o.min_x, p.x), o.max_x = std::max(o.max_x, p.x);
        o.min_y = std::min(o.min_y, p.y), o.max_y = std::max(o.max_y, p.y);
        o.sx += p.x, o.sy += p.y;
        o.area2 += p.cross(q);
    }
    return o;
}
}  // namespace

PreparedTarget::PreparedTarget(const PolygonF64& target) : polygon_(target), prepared_(target) {
    const auto& es = prepared_.edges();
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(es.size());
    for (size_t i = 0; i < es.size(); ++i) {
        const auto& e = es[i];
        entries.push_back({{pad_down(std::min(e.start.x, e.end.x)), pad_down(std::min(e.start.y, e.end.y)),
                            pad_up(std::max(e.start.x, e.end.x)), pad_up(std::max(e.start.y, e.end.y))},
                           static_cast<uint32_t>(i)});
    }
    edges_.insert_many(entries);
    (void)polygon_.aabb();  // computed once, read by every cell test
}

template <class F>
void PreparedTarget::edges_near(double min_x, double min_y, double max_x, double max_y, F&& f) const {
    const util::IndexBox q{util::floor_to_i32(min_x), util::floor_to_i32(min_y), util::ceil_to_i32(max_x),
                           util::ceil_to_i32(max_y)};
    edges_.query(q, f);
}

bool PreparedTarget::contains(double x, double y, double eps) const {
    if (prepared_.is_convex()) return prepared_.contains(x, y, eps);
    // The winding test of PreparedPolygon::contains over the edges that can
    // take part in it: an edge whose y range (widened by eps) misses y is
    // skipped by that test, so only the edges of the horizontal strip at y
    // are read. Sums and early answers do not depend on the edge order.
    bool on_boundary = false;
    int winding = 0;
    const auto& es = prepared_.edges();
    edges_.query(util::IndexBox{kLowest, util::floor_to_i32(y - eps), kHighest, util::ceil_to_i32(y + eps)},
                 [&](uint32_t id) {
                     if (on_boundary) return;
                     const auto& ed = es[id];
                     const Vector2 f{ed.start.x - x, ed.start.y - y};
                     const Vector2 e{ed.end.x - x, ed.end.y - y};
                     winding += geo::winding_term(
                         f, e, eps, [&] { return std::pair{ed.delta, ed.manhattan_length}; }, on_boundary);
                 });
    return on_boundary || winding != 0;
}

bool PreparedTarget::covers(std::span<const Vector2> points) const {
    if (prepared_.is_convex()) return geo::polygon_covers_prepared_slice(prepared_, points);
    if (points.empty()) return false;
    double min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y;
    for (const Vector2& p : points) {
        if (!contains(p.x, p.y, geo::kCoverageEps)) return false;
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    // A proper crossing lies on both edges, so only target edges whose box
    // meets the points' box can cross.
    bool crossed = false;
    const auto& es = prepared_.edges();
    const size_t nm = points.size();
    edges_near(min_x, min_y, max_x, max_y, [&](uint32_t id) {
        if (crossed) return;
        const Vector2 P = es[id].start, Q = es[id].end;
        for (size_t j = 0; j < nm; ++j) {
            if (geo::edges_cross_properly(P, Q, points[j], points[(j + 1) % nm])) {
                crossed = true;
                return;
            }
        }
    });
    if (crossed) return false;
    double sx = 0, sy = 0;
    for (const Vector2& p : points) sx += p.x, sy += p.y;
    const double n = static_cast<double>(points.size());
    return contains(sx / n, sy / n, geo::kCoverageEps);
}

bool PreparedTarget::overlaps(std::span<const Vector2> block) const {
    if (block.size() < 3) return false;
    const BlockOutline o = outline_of(block);
    const double min_x = o.min_x, max_x = o.max_x, min_y = o.min_y, max_y = o.max_y;
    const double sx = o.sx, sy = o.sy, area2 = o.area2;
    if (area2 == 0) return false;
    // The box test of polygons_overlap_f64 (integer boxes, touching goes on).
    const geo::AABB& tb = box();
    if (util::ceil_to_i32(max_x) < tb.min.x || tb.max.x < util::floor_to_i32(min_x) ||
        util::ceil_to_i32(max_y) < tb.min.y || tb.max.y < util::floor_to_i32(min_y))
        return false;
    const double r = area2 < 0 ? -1.0 : 1.0;
    const auto& es = prepared_.edges();
    // Where the outline runs through the block's interior, target area lies
    // on at least one side of it there, unless the edge is cancelled by
    // another running back over it (a zero-width spike): look just off the
    // edge on both sides. Cancelled edges do not change the winding, so
    // when every edge through the interior is cancelled, the interior is
    // outside like the points looked at. Where no edge runs through it, the
    // interior is wholly inside or outside, and its centroid tells which.
    constexpr double kSideStep = 1.0 / (1 << 20);
    bool entered = false, found = false;
    edges_near(min_x, min_y, max_x, max_y, [&](uint32_t id) {
        if (found) return;
        const Vector2 P = es[id].start, Q = es[id].end;
        const double t = passage_through(block, r, P, Q);
        if (t < 0) return;
        entered = true;
        const Vector2 d = Q - P;
        const double len = d.length();
        const Vector2 mid = P + d * t, off{-d.y / len * kSideStep, d.x / len * kSideStep};
        found = contains(mid.x + off.x, mid.y + off.y, 0.0) || contains(mid.x - off.x, mid.y - off.y, 0.0);
    });
    if (entered) return found;
    const double n = static_cast<double>(block.size());
    return contains(sx / n, sy / n, 0.0);
}

PreparedTarget::Placement PreparedTarget::place_block(std::span<const Vector2> block) const {
    if (block.size() < 3) return Placement::Outside;
    const BlockOutline o = outline_of(block);
    const double min_x = o.min_x, max_x = o.max_x, min_y = o.min_y, max_y = o.max_y;
    const double sx = o.sx, sy = o.sy, area2 = o.area2;
    if (area2 == 0) return Placement::Outside;
    const double r = area2 < 0 ? -1.0 : 1.0;
    const auto& es = prepared_.edges();
    bool crossed = false;
    edges_near(min_x, min_y, max_x, max_y, [&](uint32_t id) {
        if (!crossed) crossed = passage_through(block, r, es[id].start, es[id].end) >= 0;
    });
    if (crossed) return Placement::Crossed;
    const double n = static_cast<double>(block.size());
    return contains(sx / n, sy / n, 0.0) ? Placement::Inside : Placement::Outside;
}

PreparedTarget::Side PreparedTarget::side_of_cell(double x, double y, double s) const {
    // An edge is near when the segment itself (not just its box) meets the
    // cell's integer box grown by one DBU: a long edge's box covers much
    // that the edge never comes close to.
    const double x0 = std::floor(x) - 1, y0 = std::floor(y) - 1, x1 = std::ceil(x + s) + 1, y1 = std::ceil(y + s) + 1;
    const auto& es = prepared_.edges();
    bool near = false;
    edges_near(x, y, x + s, y + s, [&](uint32_t id) {
        if (!near) near = segment_meets_box(es[id].start, es[id].end, x0, y0, x1, y1);
    });
    if (near) return Side::Near;
    return contains(x + s / 2, y + s / 2, 0.0) ? Side::Inside : Side::Outside;
}

bool PreparedTarget::has_vertex_in(std::span<const Vector2> convex, double eps) const {
    if (convex.empty()) return false;
    double min_x = convex[0].x, max_x = min_x, min_y = convex[0].y, max_y = min_y;
    for (const Vector2& p : convex) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    bool found = false;
    const auto& es = prepared_.edges();
    edges_near(min_x, min_y, max_x, max_y, [&](uint32_t id) {
        if (!found && geo::point_in_convex_polygon(convex, es[id].start.x, es[id].start.y, eps)) found = true;
    });
    return found;
}

}  // namespace qel::legalize
