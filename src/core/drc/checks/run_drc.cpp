#include "drc/checks/run_drc.hpp"

#include <iterator>
#include <vector>

#include "drc/rule_table.hpp"

namespace qel::drc::checks {

using namespace qel::rules;

namespace {

void append(std::vector<Violation>& to, std::vector<Violation> from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

DrcResult run_drc(const library::Cell& cell, const tech::Technology& tech) {
    DrcResult result;
    std::vector<ids::LayerId> keys;
    keys.reserve(cell.layers().size());
    for (const auto& [id, layer] : cell.layers()) keys.push_back(id);

    // The implicit rules are always well formed: never skipped.
    for (const DRCRule& rule : implicit_rules(keys, tech)) append(result.violations, scope_row(rule).check(cell, tech, rule));

    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled) continue;
        if (std::optional<std::string> why = skip_reason(e.rule, tech.rule_reading())) {
            result.skipped.push_back({e.rule, std::move(*why)});
            continue;
        }
        if (const CellCheck check = scope_row(e.rule, tech.rule_reading()).check)
            append(result.violations, check(cell, tech, e.rule));
    }
    return result;
}

}  // namespace qel::drc::checks
