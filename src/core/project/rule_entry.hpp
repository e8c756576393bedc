#pragma once
// A rule stored in a technology, with its on/off switch.
#include "drc/rule.hpp"

namespace qel::project {

struct RuleEntry {
    drc::DRCRule rule;
    bool enabled = true;
};

}  // namespace qel::project
