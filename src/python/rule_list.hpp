#pragma once
// What the Python RuleList class and its iterator hold. A rule list is a copy
// of a technology's enabled rules plus the layer-number -> name table its
// printed table uses, both taken when the list was made; the iterator holds
// its own copy of the rules, so changing the technology or the list later
// never disturbs an iteration.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "rules/rule.hpp"

namespace qel::python {

struct RuleList {
    std::vector<rules::DRCRule> rules;
    std::unordered_map<uint16_t, std::string> layer_names;
};

struct RuleListIter {
    std::vector<rules::DRCRule> rules;
    size_t position = 0;
};

}  // namespace qel::python
