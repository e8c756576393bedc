#pragma once
// A float polygon prepared for many point queries: edge vectors computed
// once, convexity decided once. Immutable after construction.
#include <vector>

#include "geo/polygon_f64.hpp"

namespace qel::geo {

class PreparedPolygon {
public:
    struct Edge {
        Vector2 start, end, delta;
        double manhattan_length = 0.0;  // |dx| + |dy|
    };

    // Convexity: Convex -> true, Concave -> false, Unclassified -> the
    // cross-product walk (is_convex_f64).
    explicit PreparedPolygon(const PolygonF64& polygon);

    const std::vector<Edge>& edges() const { return edges_; }
    const std::vector<Vector2>& points() const { return points_; }
    bool is_convex() const { return is_convex_; }

    // The convex test on the points when convex, else the winding test on the
    // stored edges (same answers as point_in_polygon).
    bool contains(double x, double y, double eps) const;

private:
    std::vector<Edge> edges_;
    std::vector<Vector2> points_;
    bool is_convex_ = true;
};

}  // namespace qel::geo
