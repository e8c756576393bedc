#pragma once
// Float polygon offsetting and the rounding of float results back to
// integer polygons. Positive distances grow, negative ones shrink; a shrink
// that consumes the polygon gives an empty list.
#include <numbers>
#include <optional>
#include <vector>

#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"

namespace qel::geo {

// Corners whose interior angle is below this are bevelled (cut square at the
// offset distance) instead of growing a long mitre spike.
inline constexpr double kMitreSharpnessLimit = std::numbers::pi / 32.0;  // 0.09817477042468103

// Mitred offset. Fewer than 3 vertices: empty. Either winding gives the
// same result (the contour is made counter-clockwise first).
std::vector<PolygonF64> offset_f64(const PolygonF64& polygon, double distance);
// Round offset: each convex corner's arc is split into round(turn / step)
// chords (at least one). Steps outside [2pi/4096, 2*acos(0.75)] (about
// 0.0015 to 1.445 rad) are clamped to that range; see clipper_adapter.hpp.
std::vector<PolygonF64> offset_round_f64(const PolygonF64& polygon, double distance, double step);

// Rounds every vertex away from the vertex centroid on each axis (ceil at or
// above the mean, floor below), saturating to i32. Fewer than 3 vertices:
// nothing. Vertices that round onto their predecessor are dropped, so the
// result has no zero-length edge (it may then have fewer than 3 vertices).
std::optional<Polygon> to_enclosing_polygon(const PolygonF64& polygon);

}  // namespace qel::geo
