/*
 * Converts integer vertex lists, rectangles and polygons into double-precision polygons and back,
 * and answers bounds and area queries on them. The factories copy coordinates and record only what
 * is already known of convexity. aabb() computes the integer box once and keeps it in a mutable
 * cache, which mutable_vertices() clears so that edits are seen by the next call.
 */
#include "geo/polygon_f64.hpp"

#include <cmath>

#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "util/saturate.hpp"

namespace qel::geo {

PolygonF64 PolygonF64::from_vertex_list(std::span<const Vertex> vertices) {
    std::vector<Vector2> out;
    out.reserve(vertices.size());
    for (Vertex v : vertices) out.push_back(Vector2::from(v));
    return PolygonF64(std::move(out), PolygonKind::Unclassified);
}

PolygonF64 PolygonF64::from_rectangle(const Rectangle& r) {
    const AABB b = r.aabb();
    // Corners run counter-clockwise with y up, so a box of positive width and height has a
    // positive signed area.
    return PolygonF64({Vector2::from({b.min.x, b.min.y}), Vector2::from({b.max.x, b.min.y}),
                       Vector2::from({b.max.x, b.max.y}), Vector2::from({b.min.x, b.max.y})},
                      PolygonKind::Convex);
}

PolygonF64 PolygonF64::from_polygon(const Polygon& p) {
    // Read in place: a polygon in its box form is not expanded for this.
    const std::size_t n = p.vertex_count();
    std::vector<Vector2> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(Vector2::from(p.vertex(i)));
    return PolygonF64(std::move(v), p.kind());
}

const AABB& PolygonF64::aabb() const {
    if (box_) return *box_;
    // Without this, the loop below would leave the infinities in place.
    if (vertices_.empty()) {
        box_ = AABB::empty();
        return *box_;
    }
    // Minima are floored and maxima ceiled outward, so (0.5, -1.2) and (2.1, 3.0) give the box (0,
    // -2) to (3, 3).
    double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    bool any_x = false, any_y = false;
    for (const Vector2& v : vertices_) {
        if (!std::isnan(v.x)) {
            minx = std::fmin(minx, v.x);
            maxx = std::fmax(maxx, v.x);
            any_x = true;
        }
        if (!std::isnan(v.y)) {
            miny = std::fmin(miny, v.y);
            maxy = std::fmax(maxy, v.y);
            any_y = true;
        }
    }
    // An axis made only of NaN has no minimum: it converts like NaN (to 0).
    if (!any_x) minx = maxx = NAN;
    if (!any_y) miny = maxy = NAN;
    box_ = AABB{{util::floor_to_i32(minx), util::floor_to_i32(miny)}, {util::ceil_to_i32(maxx), util::ceil_to_i32(maxy)}};
    return *box_;
}

// Shoelace sum over the closing edge too: the unit square (0,0),(1,0),(1,1),(0,1) sums 0+1+1+0 =
// 2, so its area is +1. No vertices give 0.
double PolygonF64::signed_area() const {
    const size_t n = vertices_.size();
    double a = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vector2& p = vertices_[i];
        const Vector2& q = vertices_[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return 0.5 * a;
}

std::vector<Vector2> PolygonF64::to_ccw() const {
    // A zero area keeps the given order.
    if (signed_area() < 0) return std::vector<Vector2>(vertices_.rbegin(), vertices_.rend());
    return vertices_;
}

std::vector<Vertex> PolygonF64::to_vertex_list() const {
    std::vector<Vertex> out;
    out.reserve(vertices_.size());
    for (const Vector2& v : vertices_) out.push_back({util::round_to_i32(v.x), util::round_to_i32(v.y)});
    return out;
}

}  // namespace qel::geo
