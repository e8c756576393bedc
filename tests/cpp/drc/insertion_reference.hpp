#pragma once
// The plain procedure the incremental insertion check must equal: run the
// driver before and after the insertion, and keep the findings after it
// whose fingerprints were not there before, in the driver's order.
#include <string>
#include <unordered_set>
#include <vector>

#include "drc/checks/run_drc.hpp"
#include "drc/insertion_check.hpp"
#include "geo/shape.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

namespace qel::drc::reference {

inline std::vector<rules::Violation> insert_and_check_full(library::Cell& cell, const tech::Technology& tech,
                                                           ids::LayerId layer, geo::Shape shape) {
    std::unordered_set<std::string> before;
    for (const rules::Violation& v : checks::run_drc(cell, tech).violations) before.insert(violation_fingerprint(v));
    cell.add_shape_unchecked(layer, std::move(shape));
    std::vector<rules::Violation> out;
    for (const rules::Violation& v : checks::run_drc(cell, tech).violations)
        if (!before.contains(violation_fingerprint(v))) out.push_back(v);
    return out;
}

}  // namespace qel::drc::reference
