#pragma once
// Does one polygon cover another: every vertex of the contained polygon
// inside the container (tolerance 1e-6), no proper edge crossing, and the
// contained polygon's vertex centroid inside.
#include <cmath>
#include <span>

#include "geo/polygon_f64.hpp"
#include "geo/prepared_polygon.hpp"

namespace qel::geo {

inline constexpr double kCoverageEps = 1e-6;

// Whether the edges P-Q and U-V cross properly: away from both ends (by
// 1e-9 of either edge's length), parallel edges never.
inline bool edges_cross_properly(Vector2 P, Vector2 Q, Vector2 U, Vector2 V) {
    const double B = (Q - P).cross(V - U);
    if (std::fabs(B) < 1e-10) return false;
    const double t = (U - P).cross(V - U) / B;
    const double s = (U - P).cross(Q - P) / B;
    return 1e-9 < t && t < 0.999999999 && 1e-9 < s && s < 0.999999999;
}

bool polygon_covers(const PolygonF64& container, const PolygonF64& contained);
// The points form a closed polygon. For a convex container the vertex test
// alone decides (a convex set holding every vertex holds their hull).
bool polygon_covers_prepared_slice(const PreparedPolygon& container, std::span<const Vector2> points);

}  // namespace qel::geo
