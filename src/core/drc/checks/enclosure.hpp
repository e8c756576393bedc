#pragma once
// Minimum enclosure: every inner-layer shape must lie inside what remains of
// the outer layer's union after eroding it by the margin. Each connected
// piece of inner material left outside is one violation, its net area (holes
// subtracted) the measured value.
#include <cstdint>
#include <vector>

#include "rules/rule.hpp"
#include "rules/violation.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

namespace qel::drc::checks {

std::vector<rules::Violation> check_min_enclosure(const library::Cell& cell, const tech::Technology& tech,
                                           uint16_t outer_layer, uint16_t outer_datatype, uint16_t inner_layer,
                                           uint16_t inner_datatype, const rules::DRCRule& rule, uint32_t margin);

}  // namespace qel::drc::checks
