/*
 * Precomputes, for a float polygon, each closed edge's endpoints, delta and Manhattan length, and
 * settles convexity once, from the polygon's kind or a test of the points. contains then sends a
 * query to the convex test or to the winding test fed from the stored edges.
 */
#include "geo/prepared_polygon.hpp"

#include <cmath>
#include <utility>

#include "geo/pip.hpp"

namespace qel::geo {

PreparedPolygon::PreparedPolygon(const PolygonF64& polygon) : points_(polygon.vertices()) {
    const size_t n = points_.size();
    edges_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the ring: the last edge runs from the final vertex back to vertex 0.
        const Vector2 s = points_[i], e = points_[(i + 1) % n];
        const Vector2 d = e - s;
        edges_.push_back({s, e, d, std::fabs(d.x) + std::fabs(d.y)});
    }
    switch (polygon.kind()) {
        case PolygonKind::Convex: is_convex_ = true; break;
        case PolygonKind::Concave: is_convex_ = false; break;
        case PolygonKind::Unclassified: is_convex_ = is_convex_f64(points_); break;
    }
}

bool PreparedPolygon::contains(double x, double y, double eps) const {
    if (is_convex_) return point_in_convex_polygon(points_, x, y, eps);
    // The winding test of point_in_polygon, reading the stored edges.
    if (edges_.empty()) return false;
    return winding_contains(
        edges_.size(), eps,
        [&](size_t i) {
            const Edge& ed = edges_[i];
            return std::pair{Vector2{ed.start.x - x, ed.start.y - y}, Vector2{ed.end.x - x, ed.end.y - y}};
        },
        [&](size_t i, Vector2, Vector2) { return std::pair{edges_[i].delta, edges_[i].manhattan_length}; });
}

}  // namespace qel::geo
