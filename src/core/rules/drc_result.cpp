/*
 * Counts a run's findings by severity: errors by testing each finding, warnings as the remainder,
 * since Severity has only two values.
 */
#include "rules/drc_result.hpp"

#include <algorithm>

namespace qel::rules {

size_t DrcResult::error_count() const {
    return static_cast<size_t>(std::ranges::count_if(violations, [](const Violation& v) { return v.is_error(); }));
}

size_t DrcResult::warning_count() const { return violations.size() - error_count(); }

}  // namespace qel::rules
