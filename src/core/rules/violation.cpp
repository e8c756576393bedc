/*
 * Builds and prints DRC findings: make_violation assembles a Violation from a check's measured
 * values, and display_string renders it as one report line.
 */
#include "rules/violation.hpp"

#include <fmt/format.h>

#include <utility>

namespace qel::rules {

std::string Violation::display_string() const {
    // Only location.layer.layer is printed, so findings on different datatypes of one layer number
    // read alike here.
    return fmt::format("[{}] {} — {} in cell '{}' on layer {}: {}", rules::display_string(rule.severity), rule.name,
                       rule.kind.display_string(), location.cell_name, location.layer.layer, message);
}

Violation make_violation(std::string_view cell_name, uint16_t layer, uint16_t datatype,
                         std::optional<ids::LayerId> other_layer, const DRCRule& rule, double actual_dbu,
                         double deficit_dbu, ViolationGeometry geometry, uint32_t required_dbu, std::string message) {
    // The rule is copied, so later changes to the technology's rule do not alter a stored finding.
    return Violation{
        rule,
        ViolationLocation{std::string(cell_name), std::move(geometry), ids::LayerId{layer, datatype}, other_layer},
        std::move(message),
        actual_dbu,
        deficit_dbu,
        required_dbu,
    };
}

}  // namespace qel::rules
