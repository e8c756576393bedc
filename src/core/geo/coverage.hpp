#pragma once
// Does one polygon cover another: every vertex of the contained polygon
// inside the container (tolerance 1e-6), no proper edge crossing, and the
// contained polygon's vertex centroid inside.
#include <span>

#include "geo/polygon_f64.hpp"
#include "geo/prepared_polygon.hpp"

namespace qel::geo {

inline constexpr double kCoverageEps = 1e-6;

bool polygon_covers(const PolygonF64& container, const PolygonF64& contained);
// The points form a closed polygon. For a convex container the vertex test
// alone decides (a convex set holding every vertex holds their hull).
bool polygon_covers_prepared_slice(const PreparedPolygon& container, std::span<const Vector2> points);

}  // namespace qel::geo
