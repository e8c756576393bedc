#pragma once
// The outcome of one DRC run: the findings in order, and the rules that were
// not evaluated with the reason why.
#include <cstddef>
#include <string>
#include <vector>

#include "rules/rule.hpp"
#include "rules/violation.hpp"

namespace qel::rules {

struct SkippedRule {
    DRCRule rule;
    std::string reason;
};

struct DrcResult {
    std::vector<Violation> violations;
    std::vector<SkippedRule> skipped;

    size_t error_count() const;
    size_t warning_count() const;
    // No Error finding; warnings and skipped rules do not count.
    bool passed() const { return error_count() == 0; }
};

}  // namespace qel::rules
