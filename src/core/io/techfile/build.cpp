/*
 * Turns a parsed TechFileDto into a tech::Technology. into_technology runs fixed steps in order:
 * the name, the DRC grid, the layers, then vias, purposes and functions, then rules, then
 * electrical parameters. The layer step fills a LayerNameMap from name to LayerId, and every later
 * step finds layers only through that map, so layers must come first. Failures in the grid, layer
 * and rule steps become InvalidTechFileEntry errors and abandon the build. The via, purpose,
 * function and electrical steps silently skip entries that name an unknown layer.
 */
#include "io/techfile/build.hpp"

#include <fmt/format.h>
#include <optional>
#include <utility>

#include "io/techfile/default_color.hpp"
#include "io/techfile/units.hpp"
#include "rules/rule.hpp"
#include "util/number_format.hpp"
#include "util/quoted.hpp"

namespace qel::io::techfile {
namespace {

using ids::LayerId;
using tech::Technology;

// Wraps text as the InvalidTechFileEntry alternative of IoError.
IoError invalid(std::string text) { return InvalidTechFileEntry{std::move(text)}; }

// This is the lenient lookup used by the skipping steps. resolve_layer is the failing counterpart
// used for rules.
std::optional<LayerId> find(const LayerNameMap& layers, const std::string& name) {
    const auto it = layers.find(name);
    if (it == layers.end()) return std::nullopt;
    return it->second;
}

std::expected<void, IoError> apply_grid(const TechFileDto& dto, Technology& tech) {
    const std::pair<std::string, double>* grid = nullptr;
    // Only the first mfgGrid pair in techParams counts; any later one is ignored.
    for (const auto& param : dto.tech_params)
        if (param.first == "mfgGrid") {
            grid = &param;
            break;
        }
    // Without techParams mfgGrid the grid stays 1 DBU, mfgGridResolution or not.
    if (grid == nullptr) return {};
    const double g = grid->second;
    auto grid_dbu = length_to_dbu(g, "techParams mfgGrid");
    if (!grid_dbu) return std::unexpected(invalid(grid_dbu.error()));
    // The grid is set before mfgGridResolution is checked. On a mismatch the whole technology is
    // discarded anyway, because into_technology returns it only on success.
    tech.set_drc_grid_dbu(*grid_dbu);
    if (dto.mfg_grid_resolution) {
        const double r = *dto.mfg_grid_resolution;
        auto res_dbu = length_to_dbu(r, "mfgGridResolution");
        if (!res_dbu) return std::unexpected(invalid(res_dbu.error()));
        // The two values are compared after conversion to DBU, not as micrometres. The error text
        // shows both forms of each value.
        if (*res_dbu != *grid_dbu)
            return std::unexpected(invalid(fmt::format(
                "mfgGridResolution ({} µm = {} DBU) does not match techParams mfgGrid ({} µm = {} DBU)",
                util::shortest_decimal(r), *res_dbu, util::shortest_decimal(g), *grid_dbu)));
    }
    return {};
}

std::expected<void, IoError> add_layers(TechFileDto& dto, Technology& tech, LayerNameMap& layers) {
    for (auto& decl : dto.tech_layers) {
        // The parser refuses these already; a record built by hand is held
        // to the same range rather than wrapped onto another layer.
        if (decl.number > 65535)
            return std::unexpected(invalid(fmt::format("techLayers number {} of {} is outside 0..65535", decl.number,
                                                       util::quoted(decl.name))));
        // Every techLayers entry gets datatype 0. Values above 65535 were refused just above, so
        // the cast cannot wrap.
        const LayerId id{static_cast<std::uint16_t>(decl.number), 0};
        // The name and abbreviation are moved out of dto, which is why dto is taken by non-const
        // reference. No later step reads these fields.
        define_layer(tech, layers, std::move(decl.name), std::move(decl.abbrev), id);
    }
    return {};
}

// The per-form facts the rule build needs.
struct RuleParts {
    // These point into the declaration passed to parts_of and are valid only while it lives.
    // add_rules uses them within a single loop iteration.
    const std::string* layer = nullptr;
    const std::string* other = nullptr;  // second layer for the two-layer forms
    double value = 0.0;
    const std::optional<std::string>* comment = nullptr;
    std::string generated_name;
};

// Each form yields its layer or layers, its value, its comment and a generated name. For example,
// a MinSpacingInterDecl on M1 and M2 yields "minSpacing.M1.M2".
RuleParts parts_of(const RuleDeclDto& rule) {
    struct Visitor {
        RuleParts operator()(const MinWidthDecl& r) const {
            return {&r.layer, nullptr, r.value, &r.comment, fmt::format("minWidth.{}", r.layer)};
        }
        RuleParts operator()(const MinSpacingDecl& r) const {
            return {&r.layer, nullptr, r.value, &r.comment, fmt::format("minSpacing.{}", r.layer)};
        }
        RuleParts operator()(const MinSpacingInterDecl& r) const {
            return {&r.layer, &r.other, r.value, &r.comment, fmt::format("minSpacing.{}.{}", r.layer, r.other)};
        }
        RuleParts operator()(const MinNotchDecl& r) const {
            return {&r.layer, nullptr, r.value, &r.comment, fmt::format("minNotch.{}", r.layer)};
        }
        RuleParts operator()(const MinAreaDecl& r) const {
            return {&r.layer, nullptr, r.value, &r.comment, fmt::format("minArea.{}", r.layer)};
        }
        RuleParts operator()(const MinEnclosureDecl& r) const {
            return {&r.layer, &r.other, r.value, &r.comment, fmt::format("minEnclosure.{}.{}", r.layer, r.other)};
        }
    };
    return std::visit(Visitor{}, rule);
}

std::expected<void, IoError> add_rules(const TechFileDto& dto, Technology& tech, const LayerNameMap& layers) {
    std::unordered_map<std::string, std::size_t> name_uses;
    for (const auto& decl : dto.rules) {
        RuleParts p = parts_of(decl);
        auto layer = resolve_layer(*p.layer, layers);
        if (!layer) return std::unexpected(layer.error());
        LayerId other{};
        if (p.other != nullptr) {
            auto o = resolve_layer(*p.other, layers);
            if (!o) return std::unexpected(o.error());
            other = *o;
        }

        // A MinAreaDecl value is an area and goes through area_to_dbu2. Every other form's value
        // is a length.
        std::optional<rules::RuleKind> kind;
        if (std::holds_alternative<MinAreaDecl>(decl)) {
            auto area = area_to_dbu2(p.value, fmt::format("rule {} value", p.generated_name));
            if (!area) return std::unexpected(invalid(area.error()));
            kind = rules::RuleKind::min_area(*area);
        } else {
            auto len = length_to_dbu(p.value, fmt::format("rule {} value", p.generated_name));
            if (!len) return std::unexpected(invalid(len.error()));
            // The case numbers are alternative indices of RuleDeclDto, so reordering that variant
            // changes which kind each form gets. MinAreaDecl never reaches this switch.
            switch (decl.index()) {
                case 0: kind = rules::RuleKind::min_width(*len); break;
                case 1: case 2: kind = rules::RuleKind::min_spacing(*len); break;
                case 3: kind = rules::RuleKind::min_notch(*len); break;
                default: kind = rules::RuleKind::min_enclosure(*len); break;
            }
        }

        // A comment, when present, replaces the generated name. Repeated names get a use-count
        // suffix, so three rules named "minWidth.M1" become "minWidth.M1", "minWidth.M1_2" and
        // "minWidth.M1_3". If add_rule still refuses a name, its error is returned.
        std::string name = p.comment->has_value() ? **p.comment : std::move(p.generated_name);
        const std::size_t uses = ++name_uses[name];
        if (uses >= 2) name = fmt::format("{}_{}", name, uses);

        // Forms with a second layer get an inter-layer scope over both layers. All other forms are
        // intra-layer.
        const rules::RuleScope scope = p.other != nullptr ? rules::RuleScope::inter_layer(*layer, other)
                                                        : rules::RuleScope::intra_layer(*layer);
        // Every rule from the file is added with Error severity.
        auto inserted = tech.add_rule(rules::DRCRule{std::move(name), *kind, scope, rules::Severity::Error});
        if (!inserted) return std::unexpected(invalid(inserted.error().message()));
    }
    return {};
}

}  // namespace

void define_layer(Technology& tech, LayerNameMap& layers, std::string name, std::string abbrev, LayerId id) {
    // The default colour depends only on the layer number. The style is named after the layer and
    // uses a solid fill.
    const auto [r, g, b, a] = default_layer_color(id.layer);
    tech::LayerStyle style{name, tech::LayerStyle::pack_color(r, g, b, a), true, tech::FillStyle::Solid};
    tech.add_layer_def(id, name, std::move(style));
    tech.set_layer_abbrev(id, std::move(abbrev));
    // A later layer with the same name overwrites this entry, so name lookups find the last such
    // layer.
    layers[std::move(name)] = id;
}

void add_vias(const TechFileDto& dto, Technology& tech, const LayerNameMap& layers) {
    for (const auto& via : dto.via_layers) {
        const auto bottom = find(layers, via.bottom);
        const auto cut = find(layers, via.cut);
        const auto top = find(layers, via.top);
        // A via is recorded only when its bottom, cut and top layers are all known. The via kind
        // is set on the cut layer.
        if (bottom && cut && top) tech.set_layer_kind(*cut, tech::LayerKind::make_via(*bottom, *top));
    }
}

void add_purposes(TechFileDto& dto, Technology& tech, const LayerNameMap& layers) {
    for (auto& stream : dto.stream_layers)
        if (const auto id = find(layers, stream.layer)) tech.set_layer_purpose(*id, std::move(stream.purpose));
}

void add_functions(TechFileDto& dto, Technology& tech, const LayerNameMap& layers) {
    for (auto& fn : dto.layer_functions) {
        const auto id = find(layers, fn.layer);
        if (!id) continue;
        const tech::LayerInfo* info = tech.get_layer_def(*id);
        // A via kind, or an earlier function, wins.
        if (info != nullptr && !info->kind)
            tech.set_layer_kind(*id, tech::LayerKind::make_function(std::move(fn.function)));
    }
}

void add_electrical(const TechFileDto& dto, Technology& tech, const LayerNameMap& layers) {
    for (const auto& e : dto.electrical) {
        // Only these two words name the kinds we hold; capacitances, current
        // densities and the like are other quantities and are left out.
        std::optional<tech::ElectricalParamKind> kind;
        if (e.kind == "sheetRes")
            kind = tech::ElectricalParamKind::SheetResistance;
        else if (e.kind == "contactRes")
            kind = tech::ElectricalParamKind::ContactResistance;
        if (!kind) continue;
        // Unknown layers are skipped, and the value is stored as given, with no unit conversion
        // here.
        if (const auto id = find(layers, e.layer)) tech.add_electrical_param(*id, *kind, e.value);
    }
}

std::expected<ids::LayerId, IoError> resolve_layer(std::string_view name, const LayerNameMap& layers) {
    const auto it = layers.find(std::string(name));
    // Unlike find, a missing name is an error here, and the message names the layer.
    if (it == layers.end()) return std::unexpected(invalid(fmt::format("unknown layer '{}' referenced in rule", name)));
    return it->second;
}

std::expected<tech::Technology, IoError> into_technology(TechFileDto dto) {
    Technology tech;
    tech.set_name(std::move(dto.name));
    // Each failing step returns at once, and the partly built technology is dropped.
    if (auto grid = apply_grid(dto, tech); !grid) return std::unexpected(grid.error());
    LayerNameMap layers;
    if (auto added = add_layers(dto, tech, layers); !added) return std::unexpected(added.error());
    // Vias are applied before functions, so a via kind already set on a layer keeps add_functions
    // from replacing it.
    add_vias(dto, tech, layers);
    add_purposes(dto, tech, layers);
    add_functions(dto, tech, layers);
    if (auto rules = add_rules(dto, tech, layers); !rules) return std::unexpected(rules.error());
    add_electrical(dto, tech, layers);
    return tech;
}

}  // namespace qel::io::techfile
