#pragma once
// Minimum enclosure: every inner-layer shape must lie inside what remains of
// the outer layer's union after eroding it by the margin. Each connected
// piece of inner material left outside is one violation, its net area (holes
// subtracted) the measured value.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "geo/polygon_f64.hpp"

#include "rules/rule.hpp"
#include "rules/violation.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

namespace qel::drc::checks {

std::vector<rules::Violation> check_min_enclosure(const library::Cell& cell, const tech::Technology& tech,
                                           uint16_t outer_layer, uint16_t outer_datatype, uint16_t inner_layer,
                                           uint16_t inner_datatype, const rules::DRCRule& rule, uint32_t margin);

// The same over explicit polygon lists, in the order a layer gathers them.
std::vector<rules::Violation> min_enclosure_of_polygons(std::span<const geo::PolygonF64> outer_polys,
                                                        std::span<const geo::PolygonF64> inner_polys,
                                                        std::string_view cell_name, const tech::Technology& tech,
                                                        uint16_t outer_layer, uint16_t outer_datatype,
                                                        uint16_t inner_layer, uint16_t inner_datatype,
                                                        const rules::DRCRule& rule, uint32_t margin);

}  // namespace qel::drc::checks
