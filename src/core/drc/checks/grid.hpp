#pragma once
// Grid alignment: every vertex of every shape of the layer (the vertex lists
// of the angle check) must have both coordinates on multiples of the grid.
#include <cstdint>
#include <string_view>
#include <vector>

#include "geo/shape.hpp"

#include "rules/rule.hpp"
#include "rules/violation.hpp"
#include "library/cell.hpp"

namespace qel::drc::checks {

// A grid of 0 (or above the largest i32) is never used as a divisor: the
// driver skips such a rule, and called directly it reports nothing.
std::vector<rules::Violation> check_grid_alignment(const library::Cell& cell, uint16_t layer, uint16_t datatype,
                                            const rules::DRCRule& rule, uint32_t grid);

// The findings of one shape's vertices (grid usable, see above).
void grid_violations_of_shape(const geo::Shape& shape, std::string_view cell_name, uint16_t layer,
                              uint16_t datatype, const rules::DRCRule& rule, uint32_t grid,
                              std::vector<rules::Violation>& out);

}  // namespace qel::drc::checks
