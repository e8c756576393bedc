#pragma once
// A rule stored in a technology, with its on/off switch.
#include "rules/rule.hpp"

namespace qel::tech {

struct RuleEntry {
    rules::DRCRule rule;
    bool enabled = true;
};

}  // namespace qel::tech
