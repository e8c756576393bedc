#pragma once
// The rows of the rule table (drc/rule_table.hpp) under the foundry reading
// of the rules (tech::RuleReading::Foundry, drc/checks/foundry_checks.hpp):
// width, spacing, enclosure, notch and area read as a foundry deck means
// them. Kinds this reading reads as the classic one does (grid, angle) have
// no row here.
#include "drc/rule_table.hpp"

namespace qel::drc {

// The foundry row of a kind, or nullptr when the classic row applies.
const KindRow* foundry_kind_row(rules::RuleKind::Tag tag);

}  // namespace qel::drc
