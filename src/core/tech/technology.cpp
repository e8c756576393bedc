/*
 * Holds a technology's layers and rules and answers lookups on them. Layers sit in a vector in
 * insertion order, with hash indexes from id to position, from name and abbreviation to id, and
 * from layer number to the ids sharing it. add_layer_def must come before set_layer_kind,
 * set_layer_purpose, set_layer_abbrev and add_electrical_param, which do nothing for an unknown
 * id. Rules are a vector with a name index; add_rule and set_enabled increment rule_revision_.
 * Threshold queries return the largest value among matching enabled rules, so overlapping rules
 * resolve to the strictest.
 */
#include "tech/technology.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace qel::tech {

// ---- layers ---------------------------------------------------------------

LayerInfo* Technology::find_layer(LayerId id) {
    auto it = layer_index_.find(id);
    // The index holds a position, not a pointer, but the returned pointer is invalidated when
    // add_layer_def appends a new id and the vector reallocates.
    return it == layer_index_.end() ? nullptr : &layers_[it->second].info;
}

const LayerInfo* Technology::get_layer_def(LayerId id) const {
    auto it = layer_index_.find(id);
    return it == layer_index_.end() ? nullptr : &layers_[it->second].info;
}

void Technology::add_layer_def(LayerId id, std::string name, LayerStyle style) {
    LayerInfo* info = find_layer(id);
    // A new id is appended; an existing id keeps its position, kind, purpose, abbreviation and
    // electrical parameters, and only its style and name are replaced.
    if (info == nullptr) {
        layer_index_.emplace(id, layers_.size());
        layers_.push_back(LayerEntry{id, LayerInfo{}});
        info = &layers_.back().info;
    }
    info->def.style = std::move(style);
    // A redefinition under a new name leaves the old name in the index: it
    // keeps resolving to this layer.
    name_index_.insert_or_assign(name, id);
    info->def.name = std::move(name);
    // Groups every datatype of one layer number for layers_with_number; the find stops a
    // redefinition from listing the same id twice.
    std::vector<LayerId>& same_number = number_index_[id.layer];
    if (std::ranges::find(same_number, id) == same_number.end()) same_number.push_back(id);
}

void Technology::set_layer_kind(LayerId id, LayerKind kind) {
    if (LayerInfo* info = find_layer(id)) info->kind = std::move(kind);
}

void Technology::set_layer_purpose(LayerId id, std::string purpose) {
    if (LayerInfo* info = find_layer(id)) info->purpose = std::move(purpose);
}

void Technology::set_layer_abbrev(LayerId id, std::string abbrev) {
    if (LayerInfo* info = find_layer(id)) {
        // As with names, a replaced abbreviation stays in abbrev_index_ and still resolves to this
        // layer.
        abbrev_index_.insert_or_assign(abbrev, id);
        info->abbrev = std::move(abbrev);
    }
}

void Technology::add_electrical_param(LayerId id, ElectricalParamKind kind, double value) {
    // Parameters accumulate: a second SheetResistance for a layer is stored next to the first
    // rather than replacing it.
    if (LayerInfo* info = find_layer(id)) info->electrical.push_back(ElectricalParam{kind, value});
}

std::optional<std::string> Technology::layer_abbrev(LayerId id) const {
    const LayerInfo* info = get_layer_def(id);
    // Absent both for an unknown layer and for a known layer without an abbreviation.
    return info ? info->abbrev : std::nullopt;
}

std::string Technology::layer_label(LayerId id) const {
    if (const LayerInfo* info = get_layer_def(id)) return info->def.name;
    // Unknown layers get a synthetic label, e.g. layer 31 datatype 0 gives "L31:0".
    return fmt::format("L{}:{}", id.layer, id.datatype);
}

std::optional<LayerId> Technology::layer_id(std::string_view name) const {
    // Names are tried before abbreviations, so a string that is both resolves by name.
    if (auto it = name_index_.find(name); it != name_index_.end()) return it->second;
    if (auto it = abbrev_index_.find(name); it != abbrev_index_.end()) return it->second;
    return std::nullopt;
}

std::optional<LayerId> Technology::layer_id_by_number(uint16_t number) const {
    // Only datatype 0 is tried: number 31 finds {31, 0}, but returns nothing when only {31, 5} is
    // defined.
    const LayerId id{number, 0};
    if (layer_index_.contains(id)) return id;
    return std::nullopt;
}

std::optional<LayerId> Technology::resolve_layer_ref(const LayerRef& ref) const {
    if (const auto* name = std::get_if<std::string>(&ref)) return layer_id(*name);
    return layer_id_by_number(std::get<uint16_t>(ref));
}

std::span<const LayerId> Technology::layers_with_number(uint16_t number) const {
    auto it = number_index_.find(number);
    if (it == number_index_.end()) return {};
    // The span views the vector stored in number_index_ and is invalidated when add_layer_def
    // appends to that number's list.
    return it->second;
}

std::vector<LayerElectricalParam> Technology::iter_electrical_params() const {
    std::vector<LayerElectricalParam> out;
    for (const LayerEntry& e : layers_)
        for (const ElectricalParam& p : e.info.electrical) out.push_back(LayerElectricalParam{e.id, p.kind, p.value});
    return out;
}

std::vector<ViaLayer> Technology::iter_vias() const {
    std::vector<ViaLayer> out;
    for (const LayerEntry& e : layers_) {
        if (!e.info.kind) continue;
        // Only layers whose kind is Via yield entries, with the layer itself as the cut; e.g.
        // layer {20, 0} with bottom {10, 0} and top {30, 0} gives {10, 20, 30}.
        if (const LayerKind::Via* via = e.info.kind->via())
            out.push_back(ViaLayer{via->bottom.layer, e.id.layer, via->top.layer});
    }
    return out;
}

std::vector<LayerId> Technology::sorted_layer_ids() const {
    std::vector<LayerId> ids;
    ids.reserve(layers_.size());
    for (const LayerEntry& e : layers_) ids.push_back(e.id);
    std::ranges::sort(ids, [](LayerId a, LayerId b) {
        // Orders by layer number, then datatype: {5, 2} comes before {6, 0}.
        return a.layer != b.layer ? a.layer < b.layer : a.datatype < b.datatype;
    });
    return ids;
}

std::unordered_map<uint16_t, std::string> Technology::layer_names_by_number() const {
    std::unordered_map<uint16_t, std::string> names;
    // try_emplace keeps the first name seen for a number in insertion order; later datatypes of
    // that number do not overwrite it.
    for (const LayerEntry& e : layers_) names.try_emplace(e.id.layer, e.info.def.name);
    return names;
}

// ---- rules ----------------------------------------------------------------

std::expected<void, rules::DrcError> Technology::add_rule(rules::DRCRule rule) {
    // On a duplicate nothing is stored and the revision stays unchanged.
    if (rule_index_.contains(rule.name)) return std::unexpected(rules::DrcError::DuplicateRuleName{rule.name});
    rule_index_.emplace(rule.name, rules_.size());
    rules_.push_back(RuleEntry{std::move(rule), true});
    ++rule_revision_;
    return {};
}

// An unknown name returns UnknownRule without touching any rule or the revision.
std::expected<void, rules::DrcError> Technology::set_enabled(std::string_view name, bool enabled) {
    auto it = rule_index_.find(name);
    if (it == rule_index_.end()) return std::unexpected(rules::DrcError::UnknownRule{std::string(name)});
    // Bumped even when the flag does not change: callers read the revision
    // as "the rule set was touched".
    rules_[it->second].enabled = enabled;
    ++rule_revision_;
    return {};
}

std::expected<void, rules::DrcError> Technology::enable_rule(std::string_view name) { return set_enabled(name, true); }

std::expected<void, rules::DrcError> Technology::disable_rule(std::string_view name) {
    return set_enabled(name, false);
}

std::vector<rules::DRCRule> Technology::active_rules() const {
    std::vector<rules::DRCRule> out;
    for (const RuleEntry& e : rules_)
        if (e.enabled) out.push_back(e.rule);
    return out;
}

std::vector<rules::DRCRule> Technology::active_rules_for_layer(LayerId layer) const {
    std::vector<rules::DRCRule> out;
    for (const RuleEntry& e : rules_)
        if (e.enabled && e.rule.scope.involves(layer)) out.push_back(e.rule);
    return out;
}

namespace {

// The largest threshold among enabled rules of `tag` accepted by `applies`.
template <class Pred>
std::optional<uint32_t> largest(std::span<const RuleEntry> rules, rules::RuleKind::Tag tag, Pred applies) {
    std::optional<uint32_t> best;
    for (const RuleEntry& e : rules) {
        if (!e.enabled || e.rule.kind.tag() != tag || !applies(e.rule.scope)) continue;
        // threshold() is 0 for MinArea; the callers here only ask for width, spacing and enclosure
        // tags.
        const uint32_t t = e.rule.kind.threshold();
        // E.g. enabled MinWidth rules of 100 and 120 on a layer give 120; with no matching enabled
        // rule the result stays absent.
        if (!best || t > *best) best = t;
    }
    return best;
}

}  // namespace

std::optional<uint32_t> Technology::min_width(LayerId layer) const {
    return largest(rules_, rules::RuleKind::Tag::MinWidth,
                   [&](const rules::RuleScope& s) { return s.involves(layer); });
}

std::optional<uint32_t> Technology::min_spacing(LayerId a, LayerId b) const {
    return largest(rules_, rules::RuleKind::Tag::MinSpacing, [&](const rules::RuleScope& s) {
        if (!s.involves(a)) return false;
        // An intra-layer rule applies only when both queried layers are the same layer.
        if (!s.is_inter_layer()) return a == b;
        const LayerId l = s.layer(), o = *s.other();
        // Order does not matter for spacing: a query for (A, B) matches a rule on (B, A).
        return (l == a && o == b) || (l == b && o == a);
    });
}

std::optional<uint32_t> Technology::min_enclosure(LayerId outer, LayerId inner) const {
    return largest(rules_, rules::RuleKind::Tag::MinEnclosure, [&](const rules::RuleScope& s) {
        // Order matters for enclosure: the rule's primary layer must be the outer one, so (inner,
        // outer) does not match.
        return s.is_inter_layer() && s.layer() == outer && *s.other() == inner;
    });
}

}  // namespace qel::tech
