#pragma once
// What a mitred morphological opening takes away from a region with holes:
// erode by `half`, dilate back by `half`, and keep the parts of the region
// the round trip lost (stretches where opposite sides come closer than
// 2 half). The minimum-width check reads it as its first detector.
#include <vector>

#include "geo/polygon_with_holes.hpp"

namespace qel::geo {

// The lost parts as regions with holes. Each is cleaned by shrinking and
// regrowing by `eps` (slivers of the float overlay vanish), and parts of
// area `min_area` or less are dropped. When the erosion leaves nothing, or
// nothing smaller than the region, the whole region is the loss (if larger
// than `min_area`).
std::vector<PolygonWithHolesF64> opening_losses(const PolygonWithHolesF64& region, double half, double eps,
                                                double min_area);

}  // namespace qel::geo
