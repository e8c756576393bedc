#include "drc/checks/run_drc.hpp"

#include <iterator>
#include <vector>

#include "drc/checks/foundry_islands.hpp"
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

    // Checks that read a layer's merged material share one union of it:
    // every layer they will read is announced to the run's store first.
    const tech::RuleReading reading = tech.rule_reading();
    IslandStore store(cell);
    for (const tech::RuleEntry& e : tech.rules()) {
        const ScopeRow& row = scope_row(e.rule, reading);
        if (!e.enabled || !row.with_store || skip_reason(e.rule, reading)) continue;
        for (const uint16_t layer : row.store_reads(e.rule)) store.expect(layer);
    }

    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled) continue;
        if (std::optional<std::string> why = skip_reason(e.rule, reading)) {
            result.skipped.push_back({e.rule, std::move(*why)});
            continue;
        }
        const ScopeRow& row = scope_row(e.rule, reading);
        if (row.with_store)
            append(result.violations, row.with_store(cell, store, tech, e.rule));
        else if (row.check)
            append(result.violations, row.check(cell, tech, e.rule));
    }
    return result;
}

}  // namespace qel::drc::checks
