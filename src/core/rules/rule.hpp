#pragma once
// One design rule: a unique name within its technology, what it measures
// (kind with threshold), which layers it concerns and how serious a finding
// is. A plain value; every violation carries its own copy.
#include <cstdint>
#include <string>
#include <utility>

#include "rules/rule_kind.hpp"
#include "rules/rule_scope.hpp"
#include "rules/severity.hpp"

namespace qel::rules {

struct DRCRule {
    std::string name;
    RuleKind kind = RuleKind::min_width(0);
    RuleScope scope = RuleScope::intra_layer({});
    Severity severity = Severity::Error;

    // The builders used by scripts and the technology-file loader; each
    // makes an Error rule with the scope its kind needs.
    static DRCRule min_width(std::string name, ids::LayerId layer, uint32_t threshold_dbu) {
        return {std::move(name), RuleKind::min_width(threshold_dbu), RuleScope::intra_layer(layer), Severity::Error};
    }
    static DRCRule min_spacing_intra(std::string name, ids::LayerId layer, uint32_t threshold_dbu) {
        return {std::move(name), RuleKind::min_spacing(threshold_dbu), RuleScope::intra_layer(layer), Severity::Error};
    }
    // Equal layers are accepted: such a rule is an inter-layer rule whose
    // two layers coincide.
    static DRCRule min_spacing_inter(std::string name, ids::LayerId layer, ids::LayerId other,
                                     uint32_t threshold_dbu) {
        return {std::move(name), RuleKind::min_spacing(threshold_dbu), RuleScope::inter_layer(layer, other),
                Severity::Error};
    }
    static DRCRule min_enclosure(std::string name, ids::LayerId outer, ids::LayerId inner,
                                 uint32_t amount_dbu) {
        return {std::move(name), RuleKind::min_enclosure(amount_dbu), RuleScope::inter_layer(outer, inner),
                Severity::Error};
    }

    ids::LayerId primary_layer() const { return scope.layer(); }
    std::optional<ids::LayerId> other_layer() const { return scope.other(); }

    friend bool operator==(const DRCRule&, const DRCRule&) = default;
};

}  // namespace qel::rules
