/*
 * Thin adapters that pass the legalizer's width questions on to the minimum-width check and its
 * overlap grouping, adding only the zero-area guard and a probe resolution for targets.
 */
#include "legalize/width_regions.hpp"

#include <algorithm>

#include "drc/checks/min_width.hpp"
#include "drc/grouping.hpp"

namespace qel::legalize {

std::vector<geo::PolygonF64> target_width_regions(const geo::PolygonF64& target, uint32_t w) {
    if (target.signed_area() == 0) return {};
    const double width = w;
    // The probe resolution is an eighth of the width but at least one unit: w = 40 gives 5, while
    // w = 4 would give 0.5 and is raised to 1.
    return drc::checks::edge_perp_violations_impl(target, false, width, std::max(width * 0.125, 1.0));
}

std::vector<geo::PolygonF64> result_width_regions(std::span<const geo::PolygonF64> result, uint32_t w) {
    return drc::checks::check_min_width_poly_repair_unioned(result, w);
}

std::vector<std::vector<size_t>> group_regions(std::span<const geo::PolygonF64> regions) {
    return drc::group_by_overlap(regions);
}

}  // namespace qel::legalize
