#pragma once
// What the legalizer asks of the minimum-width check: the narrow regions of
// the target itself (edge probe, strips not merged, resolution w/8 but at
// least 1 DBU), the narrow regions of a merged result (the check's repair
// variant) and the grouping of regions that share area.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace qel::legalize {

// Nothing for a target of zero signed area.
std::vector<geo::PolygonF64> target_width_regions(const geo::PolygonF64& target, uint32_t w);
std::vector<geo::PolygonF64> result_width_regions(std::span<const geo::PolygonF64> result, uint32_t w);
// Groups of indices of regions linked by positive-area overlap (never empty).
std::vector<std::vector<size_t>> group_regions(std::span<const geo::PolygonF64> regions);

}  // namespace qel::legalize
