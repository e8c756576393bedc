/*
 * Builds a Technology from a LoaderDto in a fixed order. It checks the options, chooses the
 * database unit, converts the grid at that scale, then adds layers (from techLayers, streamLayers
 * and the layer map), vias, purposes, functions, rules and electrical parameters. Each step adds
 * counts or notes to one LoadSummary, which is attached at the end. The LayerNameMap filled by
 * add_layers is what every later step resolves layer names through. Unit conversions and rule
 * layer lookups can fail, and they stop the build with a LocatedBuildError naming the token at
 * fault; the layer, via, purpose, function and electrical steps report nothing back.
 */
#include "io/techfile/loader_build.hpp"

#include <cmath>
#include <fmt/format.h>
#include <unordered_map>
#include <utility>

#include "io/techfile/build.hpp"
#include "io/techfile/units.hpp"
#include "rules/rule.hpp"
#include "util/number_format.hpp"

namespace qel::io::techfile {
namespace {

using ids::LayerId;
using tech::Technology;

using Built = std::expected<void, LocatedBuildError>;

// Wraps a message with the index of the token it is about.
LocatedBuildError at_token(std::size_t token, std::string message) { return {std::move(message), token}; }

// ---- units -----------------------------------------------------------------

std::expected<std::uint32_t, LocatedBuildError> choose_dbu(const LoaderDto& dto, const LoadOptions& options,
                                                           tech::LoadSummary& summary) {
    // An explicit option wins over the file's value; a zero option was already rejected by
    // check_options.
    if (options.dbu_per_um) return *options.dbu_per_um;
    // With neither an option nor maskLayout dbuperuu in the file, 1000 DBU per micrometre is used.
    if (!dto.mask_dbu_per_uu) return 1000u;
    const double v = dto.mask_dbu_per_uu->value;
    // The negated form also rejects NaN; 1000.5 fails as not whole, while 2000 passes.
    if (!(v >= 1 && v <= 4294967295.0 && v == std::floor(v)))
        return std::unexpected(at_token(dto.mask_dbu_per_uu->token,
                                        fmt::format("viewTypeUnits maskLayout dbuperuu {} is not a whole number in "
                                                    "1..4294967295",
                                                    util::shortest_decimal(v))));
    // The summary records the file's dbuperuu only when it decided the unit.
    summary.read.add("viewTypeUnits maskLayout");
    return static_cast<std::uint32_t>(v);
}

Built apply_grid(const LoaderDto& dto, UnitScale scale, Technology& tech,
                 tech::LoadSummary& summary) {
    std::optional<std::pair<double, std::uint32_t>> param;
    // Only the first mfgGrid entry is converted; the break ignores any later one.
    for (const auto& [key, value] : dto.file.tech_params)
        if (key == "mfgGrid") {
            auto dbu = length_to_dbu(value, "techParams mfgGrid", scale);
            if (!dbu) return std::unexpected(LocatedBuildError{"techParams mfgGrid: " + dbu.error(), dto.mfg_grid_token});
            param.emplace(value, *dbu);
            break;
        }
    std::optional<std::uint32_t> resolution;
    if (dto.mfg_grid_resolution) {
        const auto& r = *dto.mfg_grid_resolution;
        auto dbu = length_to_dbu(r.value, "mfgGridResolution", scale);
        if (!dbu) return std::unexpected(at_token(r.token, "mfgGridResolution: " + dbu.error()));
        // The two grids are compared in DBU, so values that convert to the same DBU count as
        // agreeing; at 1000 DBU per micrometre, 0.005 and 0.0050 both become 5.
        if (param && param->second != *dbu)
            return std::unexpected(at_token(
                r.token, fmt::format("mfgGridResolution ({} = {} DBU) does not match techParams mfgGrid ({} = {} DBU)",
                                     util::shortest_decimal(r.value), *dbu, util::shortest_decimal(param->first),
                                     param->second)));
        resolution = *dbu;
        summary.read.add("mfgGridResolution");
    }
    // mfgGridResolution wins over mfgGrid; with neither, the grid setter is not called.
    if (resolution)
        tech.set_drc_grid_dbu(*resolution);
    else if (param)
        tech.set_drc_grid_dbu(param->second);
    if (!dto.file.tech_params.empty()) summary.read.add("techParams", dto.file.tech_params.size());
    return {};
}

// ---- layers ----------------------------------------------------------------

std::string id_text(LayerId id) { return fmt::format("{}/{}", id.layer, id.datatype); }

void add_layers(LoaderDto& dto, const std::vector<LayerMapEntry>* map, Technology& tech, LayerNameMap& layers,
                tech::LoadSummary& summary) {
    // A translated drawing record of streamLayers numbers its layer in the
    // stream data; the last one of a layer wins, as for purposes.
    std::unordered_map<std::string, LayerId> stream;
    for (const auto& s : dto.file.stream_layers)
        if (s.translate && s.purpose == "drawing") stream[s.layer] = LayerId{s.number, s.datatype};
    std::unordered_map<std::string, const LayerMapEntry*> mapped;
    if (map != nullptr)
        for (const LayerMapEntry* e : drawing_entries(*map)) mapped.emplace(e->name, e);

    std::vector<std::string> renumbered;
    std::size_t from_stream = 0;
    for (auto& decl : dto.file.tech_layers) {
        // A techLayers number gives datatype 0 unless a stream record or the map changes it below.
        LayerId id{static_cast<std::uint16_t>(decl.number), 0};
        if (const auto it = stream.find(decl.name); it != stream.end()) {
            id = it->second;
            ++from_stream;
        }
        if (const auto it = mapped.find(decl.name); it != mapped.end()) {
            const LayerId from_map{it->second->layer, it->second->datatype};
            // Only a real change is listed; with file "M1" at 1/0 and map "M1" at 31/0, the note
            // gets "M1 1/0 -> 31/0".
            if (from_map != id)
                renumbered.push_back(fmt::format("{} {} -> {}", decl.name, id_text(id), id_text(from_map)));
            id = from_map;
        }
        define_layer(tech, layers, std::move(decl.name), std::move(decl.abbrev), id);
    }
    if (!dto.file.tech_layers.empty()) summary.read.add("techLayers", dto.file.tech_layers.size());
    if (from_stream != 0) summary.read.add("streamLayers numbers", from_stream);

    if (map != nullptr) {
        std::size_t added = 0;
        for (const LayerMapEntry* e : drawing_entries(*map)) {
            // Names the file already defined (or already aliased) are skipped, so the file's
            // layers keep their abbreviations and purposes.
            if (layers.contains(e->name)) continue;
            const LayerId id{e->layer, e->datatype};
            // A map line whose numbers already belong to a file layer with another name makes that
            // name a second way to reach the same layer.
            if (tech.get_layer_def(id) != nullptr) {
                // The file's layer keeps its name; the map's name resolves to it too.
                layers[e->name] = id;
                continue;
            }
            // A layer found only in the map uses its name as its abbreviation and gets the purpose
            // "drawing".
            define_layer(tech, layers, e->name, e->name, id);
            tech.set_layer_purpose(id, "drawing");
            ++added;
        }
        // This counts every drawing line of the map, including those skipped or aliased above.
        summary.read.add("layer map drawing lines", drawing_entries(*map).size());
        if (added != 0) summary.read.add("layers from the layer map", added);
    }
    if (!renumbered.empty()) {
        // The map wins; a reader must hear that the file said otherwise.
        constexpr std::size_t kListed = 6;
        std::string list;
        // At most six renumberings are written out; with nine, six are listed and ", and 3 more"
        // follows.
        for (std::size_t i = 0; i < renumbered.size() && i < kListed; ++i)
            list += (i == 0 ? "" : ", ") + renumbered[i];
        if (renumbered.size() > kListed) list += fmt::format(", and {} more", renumbered.size() - kListed);
        summary.notes.push_back(fmt::format("the layer map renumbers {} layer(s) of the file: {}", renumbered.size(), list));
    }
}

// ---- rules -----------------------------------------------------------------

std::string_view kind_name(ConstraintKind kind) {
    switch (kind) {
        case ConstraintKind::Width: return "minWidth";
        case ConstraintKind::Spacing: return "minSpacing";
        case ConstraintKind::Enclosure: return "minEnclosure";
        case ConstraintKind::Area: return "minArea";
        case ConstraintKind::Notch: return "minNotch";
    }
    // Reached only for a value that matches none of the listed enumerators.
    return "rule";
}

// The summary counts rules by the file's own keyword.
std::string rule_kind_label(const ConstraintDecl& d) {
    // Two-layer spacing is counted apart from one-layer spacing that uses the same keyword.
    if (d.kind == ConstraintKind::Spacing && d.other) return d.keyword + " (two layers)";
    return d.keyword;
}

std::expected<LayerId, LocatedBuildError> resolve(const std::string& name, std::size_t token, const LayerNameMap& layers) {
    auto id = resolve_layer(name, layers);
    if (id) return *id;
    // The generic prefix is removed because the located message is shown with its own context;
    // with no layers defined at all, a hint names the layer_map option.
    std::string message = id.error().message();
    const std::string prefix = "invalid tech file entry: ";
    if (message.starts_with(prefix)) message.erase(0, prefix.size());
    if (layers.empty()) message += " (the file defines no layers: give its stream layer map as layer_map)";
    return std::unexpected(at_token(token, std::move(message)));
}

Built add_rules(const LoaderDto& dto, UnitScale scale, Technology& tech, const LayerNameMap& layers,
                tech::LoadSummary& summary) {
    std::unordered_map<std::string, std::size_t> name_uses;
    for (const auto& d : dto.rules) {
        auto layer = resolve(d.layer, d.layer_token, layers);
        if (!layer) return std::unexpected(layer.error());
        std::optional<LayerId> other;
        if (d.other) {
            auto o = resolve(*d.other, d.other_token, layers);
            if (!o) return std::unexpected(o.error());
            other = *o;
        }

        // Generated names follow the rule kind as the classic sections' do, so
        // minExtensionDistance, read as an enclosure, is named minEnclosure.
        const std::string_view base = kind_name(d.kind);
        // The comment is the name when present; otherwise minWidth on M1 gives "minWidth.M1", and
        // minSpacing between M1 and M2 gives "minSpacing.M1.M2".
        std::string name = d.comment ? *d.comment
                                     : (d.other ? fmt::format("{}.{}.{}", base, d.layer, *d.other)
                                                : fmt::format("{}.{}", base, d.layer));
        // Uses are counted per name, including names that came from comments, so the second
        // "minWidth.M1" becomes "minWidth.M1_2" and the third becomes "minWidth.M1_3".
        const std::size_t uses = ++name_uses[name];
        if (uses >= 2) name = fmt::format("{}_{}", name, uses);

        std::optional<rules::RuleKind> kind;
        const std::string_view field = "value";
        // Areas are converted with the squared scale; every other kind is a length.
        if (d.kind == ConstraintKind::Area) {
            auto area = area_to_dbu2(d.value, field, scale);
            if (!area) return std::unexpected(at_token(d.value_token, fmt::format("rule {}: {}", name, area.error())));
            kind = rules::RuleKind::min_area(*area);
        } else {
            auto len = length_to_dbu(d.value, field, scale);
            if (!len) return std::unexpected(at_token(d.value_token, fmt::format("rule {}: {}", name, len.error())));
            switch (d.kind) {
                case ConstraintKind::Width: kind = rules::RuleKind::min_width(*len); break;
                case ConstraintKind::Spacing: kind = rules::RuleKind::min_spacing(*len); break;
                case ConstraintKind::Notch: kind = rules::RuleKind::min_notch(*len); break;
                // The default case covers Enclosure, since Area was handled above.
                default: kind = rules::RuleKind::min_enclosure(*len); break;
            }
        }
        const rules::RuleScope scope =
            other ? rules::RuleScope::inter_layer(*layer, *other) : rules::RuleScope::intra_layer(*layer);
        auto inserted = tech.add_rule(rules::DRCRule{std::move(name), *kind, scope, rules::Severity::Error});
        // A rule the technology refuses is reported at the token of its first layer.
        if (!inserted) return std::unexpected(at_token(d.layer_token, inserted.error().message()));
        summary.read.add(rule_kind_label(d));
    }
    return {};
}

}  // namespace

// The negated test also rejects NaN; infinity fails isfinite, and zero or a negative value fails
// the sign test.
std::optional<std::string> check_options(const LoadOptions& options) {
    if (!(std::isfinite(options.user_unit_um) && options.user_unit_um > 0))
        return fmt::format("user_unit_um must be a positive number of micrometres, got {}",
                           util::shortest_decimal(options.user_unit_um));
    if (options.dbu_per_um && *options.dbu_per_um == 0) return std::string("dbu_per_um must be at least 1, got 0");
    return std::nullopt;
}

std::expected<tech::Technology, LocatedBuildError> build_loaded_technology(LoaderDto dto, const LoadOptions& options,
                                                                           const std::vector<LayerMapEntry>* map) {
    // Bad options are checked before anything is built and point at no token, since the file is
    // not to blame.
    if (auto problem = check_options(options)) return std::unexpected(LocatedBuildError{*problem, std::nullopt});
    tech::LoadSummary summary;
    Technology tech;
    tech.set_name(std::move(dto.file.name));

    auto dbu = choose_dbu(dto, options, summary);
    if (!dbu) return std::unexpected(dbu.error());
    tech.set_dbu_per_um(*dbu);
    const UnitScale scale{options.user_unit_um, static_cast<double>(*dbu)};
    if (auto grid = apply_grid(dto, scale, tech, summary); !grid) return std::unexpected(grid.error());

    LayerNameMap layers;
    add_layers(dto, map, tech, layers, summary);
    // Vias are counted as the growth of the via list, because add_vias does not report what it
    // added.
    const std::size_t vias_before = tech.iter_vias().size();
    add_vias(dto.file, tech, layers);
    if (const std::size_t vias = tech.iter_vias().size() - vias_before; vias != 0) summary.read.add("viaLayers", vias);
    add_purposes(dto.file, tech, layers);
    add_functions(dto.file, tech, layers);
    if (auto rules = add_rules(dto, scale, tech, layers, summary); !rules) return std::unexpected(rules.error());
    add_electrical(dto.file, tech, layers);
    if (const std::size_t params = tech.iter_electrical_params().size(); params != 0)
        summary.read.add("electrical params", params);

    // What the reader skipped becomes part of the summary; dto is not read after this.
    summary.skipped = std::move(dto.skipped);
    // The rule reading is set to Foundry only after every step has succeeded.
    tech.set_rule_reading(tech::RuleReading::Foundry);
    tech.set_load_summary(std::move(summary));
    return tech;
}

}  // namespace qel::io::techfile
