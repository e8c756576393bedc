#pragma once
// What the Python DRC classes hold. DrcViolation: one violation plus, when
// the caller said where the offending shape was created, that place.
// DrcReport: the violations of one check_min_width_cell call with their
// creation places (a parallel list, possibly shorter) and the place the
// check was invoked from. DrcResult holds the engine's rules::DrcResult as is.
#include <optional>
#include <vector>

#include "drc/source_context.hpp"
#include "rules/violation.hpp"

namespace qel::python {

struct ViolationRecord {
    rules::Violation violation;
    std::optional<drc::SourceContext> created;
};

struct DrcReport {
    std::vector<rules::Violation> violations;
    std::vector<std::optional<drc::SourceContext>> created;
    std::optional<drc::SourceContext> check;
};

}  // namespace qel::python
