#pragma once
// The true distance between two regions with holes (float DBU), measured
// between their material, not their convex hulls: an island in a ring's
// hole is as far from the ring as the hole's outline, and a square in the
// notch of an L is as far as the nearer arm.
//
// Contact follows the convex-distance convention (geo/gjk.hpp): outlines
// closer than EPS = 1e-4 (crossing ones included) give Touching; a region
// lying inside the other's material, outlines apart, gives Overlapping.
//
// Cost: only edges whose boxes come within `limit` of the other region are
// paired, through a box index when both sides keep many; a distance at or
// beyond `limit` is reported as "far" without its exact value.
#include <cstddef>

#include "geo/polygon_with_holes.hpp"
#include "geo/vector2.hpp"

namespace qel::geo {

struct RegionDistance {
    enum class Kind { Separated, Touching, Overlapping, Far } kind = Kind::Far;
    double distance = 0.0;  // Separated only
    Vector2 from, to;       // nearest points, on a and on b (Separated only)
    // The vertices (indices into a's rings, outer first, then each hole's)
    // at the two ends of a's edge that holds `from`.
    size_t a_edge_start = 0, a_edge_end = 0;
};

RegionDistance region_distance(const PolygonWithHolesF64& a, const PolygonWithHolesF64& b, double limit);

// Point in the region's material: inside the outer and inside no hole
// (each test counts its own outline as inside; callers ask only about
// points off every outline).
bool region_contains(const PolygonWithHolesF64& region, Vector2 p);

}  // namespace qel::geo
