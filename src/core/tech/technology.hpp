#pragma once
// One fabrication process as layout construction needs it: name, DBU scale,
// manufacturing grid, layers (name, style, kind, purpose, abbreviation,
// electrical parameters) and an ordered list of design rules that can be
// switched on and off. Held by value everywhere; copies are deep and carry
// the rule revision.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ids/layer_id.hpp"
#include "rules/drc_error.hpp"
#include "rules/rule.hpp"
#include "tech/electrical_param.hpp"
#include "tech/layer_info.hpp"
#include "tech/layer_kind.hpp"
#include "tech/layer_style.hpp"
#include "tech/load_summary.hpp"
#include "tech/rule_entry.hpp"
#include "tech/rule_reading.hpp"
#include "util/string_hash.hpp"

namespace qel::tech {

using ids::LayerId;

// A defined layer as stored, in the technology's layer order.
struct LayerEntry {
    LayerId id;
    LayerInfo info;
};

// Text-keyed indices, searched by string_view without a copy.
using TextIndex = util::StringMap<LayerId>;
using RuleIndex = util::StringMap<size_t>;

// A reference to a layer by name (or abbreviation) or by bare layer number.
using LayerRef = std::variant<std::string, uint16_t>;

class Technology {
public:
    Technology() = default;  // empty name, no layers or rules, 1000 DBU/µm, grid 1, revision 0

    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    uint32_t dbu_per_um() const { return dbu_per_um_; }
    void set_dbu_per_um(uint32_t v) { dbu_per_um_ = v; }
    uint32_t drc_grid_dbu() const { return drc_grid_dbu_; }
    void set_drc_grid_dbu(uint32_t v) { drc_grid_dbu_ = v; }
    // Grows by one on every rule insertion and every enable/disable that
    // finds its rule; cached rule-derived data compares against it.
    uint64_t rule_revision() const { return rule_revision_; }
    // How the checks read the rules (Classic unless a loader says otherwise).
    RuleReading rule_reading() const { return rule_reading_; }
    void set_rule_reading(RuleReading reading) { rule_reading_ = reading; }
    // What the load that made this technology read and skipped; null for a
    // technology built by hand or by load_tech_file. Shared by copies: it
    // describes the load, never changes, and copies stay cheap.
    const LoadSummary* load_summary() const { return load_summary_.get(); }
    void set_load_summary(LoadSummary summary) {
        load_summary_ = std::make_shared<const LoadSummary>(std::move(summary));
    }

    // ---- layers --------------------------------------------------------
    // Defines the layer, or renames and restyles it (its abbreviation,
    // purpose, kind and parameters stay). An earlier name keeps resolving.
    void add_layer_def(LayerId id, std::string name, LayerStyle style);
    const LayerInfo* get_layer_def(LayerId id) const;
    size_t layer_count() const { return layers_.size(); }

    // Setters for a defined layer; on an undefined layer they do nothing.
    void set_layer_kind(LayerId id, LayerKind kind);
    void set_layer_purpose(LayerId id, std::string purpose);
    void set_layer_abbrev(LayerId id, std::string abbrev);
    void add_electrical_param(LayerId id, ElectricalParamKind kind, double value);

    std::optional<std::string> layer_abbrev(LayerId id) const;
    // The layer's name, or "L{layer}:{datatype}" when it is not defined.
    std::string layer_label(LayerId id) const;
    // Name index first, then abbreviation index; exact, case-sensitive.
    std::optional<LayerId> layer_id(std::string_view name) const;
    // A bare number n resolves to (n, 0) only when (n, 0) is defined.
    std::optional<LayerId> layer_id_by_number(uint16_t number) const;
    std::optional<LayerId> resolve_layer_ref(const LayerRef& ref) const;
    // Every defined LayerId with this layer number, in first-definition order.
    std::span<const LayerId> layers_with_number(uint16_t number) const;

    // The technology's layer order (first definition first).
    std::span<const LayerEntry> iter_layer_defs() const { return layers_; }
    // Layers in layer order, each layer's parameters in insertion order.
    std::vector<LayerElectricalParam> iter_electrical_params() const;
    // One ViaLayer per layer whose kind is Via, in layer order.
    std::vector<ViaLayer> iter_vias() const;
    // Every defined LayerId sorted by (layer, datatype).
    std::vector<LayerId> sorted_layer_ids() const;
    // Layer number -> name; when several datatypes share a number the one
    // defined first wins.
    std::unordered_map<uint16_t, std::string> layer_names_by_number() const;

    // ---- rules ---------------------------------------------------------
    // Appends an enabled entry; DuplicateRuleName (nothing changed) when a
    // rule of that exact name exists.
    std::expected<void, rules::DrcError> add_rule(rules::DRCRule rule);
    // Switch the first rule of that exact name; UnknownRule otherwise.
    std::expected<void, rules::DrcError> enable_rule(std::string_view name);
    std::expected<void, rules::DrcError> disable_rule(std::string_view name);

    std::span<const RuleEntry> rules() const { return rules_; }
    // The enabled rules, copied, in rule order.
    std::vector<rules::DRCRule> active_rules() const;
    // The enabled rules whose scope names `layer` (layer and datatype).
    std::vector<rules::DRCRule> active_rules_for_layer(LayerId layer) const;

    // Largest enabled threshold of each kind for the layer or pair; absent
    // when no rule applies.
    std::optional<uint32_t> min_width(LayerId layer) const;
    std::optional<uint32_t> min_spacing(LayerId a, LayerId b) const;  // intra when a == b
    std::optional<uint32_t> min_enclosure(LayerId outer, LayerId inner) const;  // order matters

    // ---- reports (technology_report.cpp) -----------------------------
    // The full report, what printing a technology shows.
    std::string report(bool color) const;
    // Counts per section with property hints; no trailing newline.
    std::string summary() const;

private:
    LayerInfo* find_layer(LayerId id);
    std::expected<void, rules::DrcError> set_enabled(std::string_view name, bool enabled);

    std::string name_;
    std::vector<RuleEntry> rules_;
    RuleIndex rule_index_;  // name -> position in rules_ (names are unique)
    // Layers in first-definition order plus a position index: the order is
    // free to choose, and a stable one keeps listings reproducible.
    std::vector<LayerEntry> layers_;
    std::unordered_map<LayerId, size_t> layer_index_;
    TextIndex name_index_;
    TextIndex abbrev_index_;
    std::unordered_map<uint16_t, std::vector<LayerId>> number_index_;
    uint32_t dbu_per_um_ = 1000;
    uint32_t drc_grid_dbu_ = 1;
    uint64_t rule_revision_ = 0;
    RuleReading rule_reading_ = RuleReading::Classic;
    std::shared_ptr<const LoadSummary> load_summary_;
};

}  // namespace qel::tech
