#include "geo/prepared_polygon.hpp"

#include <algorithm>
#include <cmath>

#include "geo/pip.hpp"

namespace qel::geo {

PreparedPolygon::PreparedPolygon(const PolygonF64& polygon) : points_(polygon.vertices()) {
    const size_t n = points_.size();
    edges_.reserve(n);
    for (size_t i = 0; i < n; ++i) {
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
    int winding = 0;
    for (const Edge& ed : edges_) {
        const Vector2 f{ed.start.x - x, ed.start.y - y};
        const Vector2 e{ed.end.x - x, ed.end.y - y};
        if (std::fabs(f.y) <= eps && std::fabs(e.y) <= eps) {
            if (std::min(f.x, e.x) - eps <= 0 && 0 <= std::max(f.x, e.x) + eps) return true;
            continue;
        }
        const double side = f.y * e.y;
        if (side > 0) continue;
        const Vector2 d = ed.delta;
        const double c = f.y * d.x - f.x * d.y;
        if (ed.manhattan_length * eps + eps * eps >= std::fabs(c)) return true;
        const int weight = side < 0 ? 2 : 1;
        if (d.y > 0 && c > 0)
            winding += weight;
        else if (d.y <= 0 && c < 0)
            winding -= weight;
    }
    return winding != 0;
}

}  // namespace qel::geo
