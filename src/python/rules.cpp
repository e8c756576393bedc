// DrcRule, RuleList and the rule-list iterator.
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "bind/bind.hpp"
#include "classes.hpp"
#include "ids/layer_id.hpp"
#include "rules/rule.hpp"
#include "rules/severity.hpp"
#include "tech/technology_report.hpp"
#include "rule_list.hpp"
#include "util/quoted.hpp"

namespace qel::python {

using rules::DRCRule;
using ids::LayerId;

namespace {

// A layer as scripts see it in rule attributes: (layer, datatype).
bind::Ref layer_tuple(LayerId id) {
    // Each element is converted on its own and the pair is packed into a tuple, so layer 5 with
    // datatype 0 gives (5, 0). If PyTuple_Pack fails, Ref::checked turns the null into the pending
    // Python error.
    bind::Ref layer = bind::to_python(id.layer);
    bind::Ref datatype = bind::to_python(id.datatype);
    return bind::Ref::checked(PyTuple_Pack(2, layer.get(), datatype.get()));
}

std::string rule_text(const DRCRule& r) {
    // Only the primary layer is printed, even for two-layer rules, so the text ends with something
    // like kind=MinSpacing, layer=5:0).
    const LayerId l = r.primary_layer();
    return fmt::format("DrcRule({}, kind={}, layer={}:{})", util::quoted(r.name), r.kind.name(), l.layer, l.datatype);
}

// The iterator class is made the first time a rule list is iterated; it is
// not a module attribute.
PyTypeObject* rule_list_iter_class() {
    // The function-local static builds the class once, on the first call, and every later call
    // returns that same type object.
    static PyTypeObject* const type = bind::Class<RuleListIter>("PyRuleListIter")
                                          .iter_self()
                                          .next<[](RuleListIter& it) -> std::optional<DRCRule> {
                                              // Once position reaches the end of the copied rules,
                                              // next keeps returning an empty result, which ends
                                              // the iteration.
                                              if (it.position >= it.rules.size()) return std::nullopt;
                                              // A copy of the current rule is returned and
                                              // position advances, so each rule is yielded once
                                              // and in list order.
                                              return it.rules[it.position++];
                                          }>()
                                          .build();
    return type;
}

}  // namespace

PyTypeObject* make_drc_rule_class() {
    // The static methods are the only constructors, and each forwards to the engine's factory with
    // the name moved in.
    return bind::Class<DRCRule>("DrcRule", "A DRC rule from the technology file.")
        .static_method<[](std::string name, LayerId layer, uint32_t threshold_dbu) {
            return DRCRule::min_width(std::move(name), layer, threshold_dbu);
        }>("min_width", "name, layer, threshold_dbu", "Build a MinWidth rule for a single layer.")
        .static_method<[](std::string name, LayerId layer, uint32_t threshold_dbu) {
            return DRCRule::min_spacing_intra(std::move(name), layer, threshold_dbu);
        }>("min_spacing_intra", "name, layer, threshold_dbu",
           "Build a same-layer MinSpacing rule (shapes on the same layer must be at\n"
           "least `threshold_dbu` apart).")
        .static_method<[](std::string name, LayerId layer, LayerId other, uint32_t threshold_dbu) {
            return DRCRule::min_spacing_inter(std::move(name), layer, other, threshold_dbu);
        }>("min_spacing_inter", "name, layer, other, threshold_dbu",
           "Build a cross-layer MinSpacing rule between two different layers.")
        .static_method<[](std::string name, LayerId outer, LayerId inner, uint32_t amount_dbu) {
            return DRCRule::min_enclosure(std::move(name), outer, inner, amount_dbu);
        }>("min_enclosure", "name, outer, inner, amount_dbu",
           "Build a MinEnclosure rule: `outer` must enclose `inner` by at least\n"
           "`amount_dbu` on every side.")
        .getter<[](const DRCRule& r) { return r.name; }>("name")
        .getter<[](const DRCRule& r) { return std::string(r.kind.name()); }>(
            "kind_name", "String tag of the rule kind, e.g. \"MinWidth\", \"MinSpacing\", \"MinEnclosure\".")
        .getter<[](const DRCRule& r) {
            // For any rule exactly one of threshold_dbu and area_threshold_dbu2 is set. Area kinds
            // give None here and their area threshold there; all other kinds give their length
            // threshold here.
            return r.kind.is_area() ? std::nullopt : std::optional<uint32_t>(r.kind.threshold());
        }>("threshold_dbu", "Threshold in DBU for length-based rules; None for area/grid/angle rules.")
        .getter<[](const DRCRule& r) {
            // This getter mirrors threshold_dbu: only area kinds give a value, and every other
            // kind gives None.
            return r.kind.is_area() ? std::optional<uint64_t>(r.kind.area_threshold()) : std::nullopt;
        }>("area_threshold_dbu2", "Area threshold in DBU² (only set for MinArea rules).")
        .getter<[](const DRCRule& r) { return layer_tuple(r.primary_layer()); }>(
            "primary_layer_id", "Primary layer ID that this rule applies to.")
        .getter<[](const DRCRule& r) {
            // A single-layer rule gives None. Otherwise the second layer is returned as a (layer,
            // datatype) tuple, the same shape as primary_layer_id.
            const std::optional<LayerId> other = r.other_layer();
            return other ? layer_tuple(*other) : bind::Ref::borrow(Py_None);
        }>("other_layer_id",
           "Secondary layer ID (only for inter-layer rules like MinEnclosure, MinSpacing between layers).")
        .getter<[](const DRCRule& r) { return std::string(rules::debug_string(r.severity)); }>("severity")
        .repr<&rule_text>()
        .str<&rule_text>()
        .build();
}

PyTypeObject* make_rule_list_class() {
    // len, indexing, iteration and the printed table all read the rules and layer names captured
    // when the list was made. Iteration copies the rules into the iterator, so the iterator never
    // depends on the list.
    return bind::Class<RuleList>("RuleList",
                                 "Sequence of DRC rules with table output.\n"
                                 "\n"
                                 "Returned by `technology.active_rules`. Supports `len()`, indexing and\n"
                                 "iteration; printing it renders a table of rule name, kind, layer, value\n"
                                 "and severity.")
        .len<[](const RuleList& l) { return l.rules.size(); }>()
        .getitem<[](const RuleList& l, int64_t idx) { return l.rules[bind::checked_index(idx, l.rules.size())]; }>(
            "idx")
        .iter<[](const RuleList& l) { return bind::wrap_as(rule_list_iter_class(), RuleListIter{l.rules, 0}); }>()
        .str<[](const RuleList& l) { return tech::format_rules_table(l.rules, l.layer_names, true); }>()
        .repr<[](const RuleList& l) { return fmt::format("RuleList({} rules)", l.rules.size()); }>()
        .build();
}

}  // namespace qel::python
