#include "drc/checks/run_drc.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <unordered_set>

#include "drc/checks/angle.hpp"
#include "drc/checks/enclosure.hpp"
#include "drc/checks/foundry_checks.hpp"
#include "drc/checks/grid.hpp"
#include "drc/checks/min_width.hpp"
#include "drc/checks/spacing.hpp"

namespace qel::drc::checks {

using namespace qel::rules;

namespace {

void append(std::vector<Violation>& to, std::vector<Violation> from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

bool grid_usable(uint32_t grid) {
    return grid != 0 && grid <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
}

}  // namespace

DrcResult run_drc(const library::Cell& cell, const tech::Technology& tech) {
    DrcResult result;
    std::vector<ids::LayerId> keys;
    keys.reserve(cell.layers().size());
    for (const auto& [id, layer] : cell.layers()) keys.push_back(id);

    const uint32_t grid = tech.drc_grid_dbu();
    if (grid != 0) {
        for (const ids::LayerId& k : keys) {
            const DRCRule rule{fmt::format("grid.{}", k.layer), RuleKind::grid_alignment(grid),
                               RuleScope::intra_layer(k), Severity::Error};
            append(result.violations, check_grid_alignment(cell, k.layer, k.datatype, rule, grid));
        }
    }

    std::unordered_set<uint16_t> angle_layers;
    for (const tech::RuleEntry& e : tech.rules())
        if (e.enabled && e.rule.kind.tag() == RuleKind::Tag::Angle && !e.rule.scope.is_inter_layer())
            angle_layers.insert(e.rule.scope.layer().layer);
    for (const ids::LayerId& k : keys) {
        if (angle_layers.contains(k.layer)) continue;
        const DRCRule rule{fmt::format("angle.{}", k.layer), RuleKind::angle(45), RuleScope::intra_layer(k),
                           Severity::Error};
        append(result.violations, check_angles(cell, k.layer, k.datatype, rule));
    }

    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled) continue;
        const DRCRule& rule = e.rule;
        // A foundry deck's rules read differently (drc/checks/foundry_checks.hpp).
        if (tech.rule_reading() == tech::RuleReading::Foundry && run_foundry_rule(cell, tech, rule, result)) continue;
        const ids::LayerId l = rule.scope.layer();
        const std::optional<ids::LayerId> o = rule.scope.other();
        const uint32_t t = rule.kind.threshold();
        switch (rule.kind.tag()) {
            case RuleKind::Tag::MinWidth:
                if (!o) append(result.violations, check_min_width(cell, l.layer, l.datatype, rule, t));
                break;
            case RuleKind::Tag::MinSpacing:
                if (!o)
                    append(result.violations, check_min_spacing(cell, tech, l.layer, l.datatype, rule, t));
                else
                    append(result.violations, check_min_spacing_cross(cell, tech, l.layer, l.datatype, o->layer,
                                                                      o->datatype, rule, t));
                break;
            case RuleKind::Tag::MinEnclosure:
                if (!o)
                    result.skipped.push_back({rule, "MinEnclosure requires InterLayer scope"});
                else
                    append(result.violations, check_min_enclosure(cell, tech, l.layer, l.datatype, o->layer,
                                                                  o->datatype, rule, t));
                break;
            case RuleKind::Tag::GridAlignment:
                if (o) break;
                // A grid of 0 has no multiples to compare with, and one above
                // the largest coordinate cannot be a remainder's divisor.
                if (!grid_usable(t))
                    result.skipped.push_back({rule, fmt::format("GridAlignment grid of {} DBU cannot be checked", t)});
                else
                    append(result.violations, check_grid_alignment(cell, l.layer, l.datatype, rule, t));
                break;
            case RuleKind::Tag::Angle:
                if (o) break;
                if (t == 0)
                    result.skipped.push_back({rule, "Angle multiple of 0° cannot be checked"});
                else
                    append(result.violations, check_angles(cell, l.layer, l.datatype, rule));
                break;
            case RuleKind::Tag::MinNotch:
                result.skipped.push_back({rule, "MinNotch check not yet implemented"});
                break;
            case RuleKind::Tag::MinArea:
                result.skipped.push_back({rule, "MinArea check not yet implemented"});
                break;
        }
    }
    return result;
}

}  // namespace qel::drc::checks
