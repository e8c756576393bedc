#pragma once
// Edge angles: every edge of every shape of the layer (rectangles by their
// box corners, polygons by their vertices, paths by their centre line, each
// taken as a closed ring) must run at a multiple of the rule's angle.
#include <cstdint>
#include <string_view>
#include <vector>

#include "geo/shape.hpp"

#include "rules/rule.hpp"
#include "rules/violation.hpp"
#include "library/cell.hpp"

namespace qel::drc::checks {

// Nothing unless the rule's kind is Angle with a multiple above 0.
std::vector<rules::Violation> check_angles(const library::Cell& cell, uint16_t layer, uint16_t datatype,
                                    const rules::DRCRule& rule);

// The findings of one shape's edges.
void angle_violations_of_shape(const geo::Shape& shape, std::string_view cell_name, uint16_t layer,
                               uint16_t datatype, const rules::DRCRule& rule, std::vector<rules::Violation>& out);

}  // namespace qel::drc::checks
