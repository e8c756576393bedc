#pragma once
// The texts a technology prints: the full report and the summary (members of
// Technology, implemented in technology_report.cpp) and the boxed rule table
// that printing a rule list shows.
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "rules/rule.hpp"

namespace qel::tech {

// Rules sorted by name (stably), one row each: Rule, Kind, Layer, Value,
// Sev. Layer numbers missing from `layer_names` show as "?". With `color`
// the header cells are bold.
std::string format_rules_table(std::span<const rules::DRCRule> rules,
                               const std::unordered_map<uint16_t, std::string>& layer_names, bool color);

}  // namespace qel::tech
