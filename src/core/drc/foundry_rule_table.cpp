/*
 * Builds the foundry reading's rule-table rows for width, spacing, enclosure, notch and area. Each
 * row slot pairs a store form, which takes a layer's united islands from the run's shared
 * IslandStore, with a list form, which unites only the shapes the insertion check gathered. Both
 * forms hand their regions to the same drc/checks/foundry_checks function, so a rule's findings
 * come from one implementation whichever path reaches it. `alone` wraps a store form to run it
 * over a store of its own. Scopes a kind cannot take get a reason function in place of a check.
 */
#include "drc/foundry_rule_table.hpp"

#include "drc/checks/foundry_checks.hpp"
#include <memory>

#include "drc/checks/foundry_islands.hpp"
#include "drc/checks/shared.hpp"

namespace qel::drc {

using namespace qel::rules;
using geo::PolygonF64;

namespace {

// ---- whole-cell checks ----------------------------------------------------------
//
// Each reads its layers' islands from the run's store (run_drc unites each
// layer once for all of them); `check` alone runs one with a store of its
// own.

using checks::IslandStore;
using Held = std::shared_ptr<const checks::Islands>;

uint16_t primary_layer(const DRCRule& rule) { return rule.scope.layer().layer; }
// Dereferences the scope's second layer, so only two-layer slots may call it: cross spacing,
// enclosure, reads_both and reads_cross.
uint16_t other_layer(const DRCRule& rule) { return rule.scope.other()->layer; }

// The layer numbers a rule reads, for the row's last slot. For example, a two-layer rule on
// numbers 5 and 7 reads {5, 7}, while reads_cross on 5 and 5 gives {5}.
std::vector<uint16_t> reads_primary(const DRCRule& rule) { return {primary_layer(rule)}; }
std::vector<uint16_t> reads_both(const DRCRule& rule) { return {primary_layer(rule), other_layer(rule)}; }
// A two-layer spacing on one layer number reads one list.
std::vector<uint16_t> reads_cross(const DRCRule& rule) {
    return primary_layer(rule) == other_layer(rule) ? reads_primary(rule) : reads_both(rule);
}

std::vector<Violation> width_of_store(const library::Cell& cell, IslandStore& store, const tech::Technology&,
                                      const DRCRule& rule) {
    // The only reader of its layer in the run judges the islands as they
    // are united, never holding the whole layer's.
    if (const Held islands = store.take_shared(primary_layer(rule)))
        return checks::foundry_min_width(*islands, cell.name, rule);
    // When take_shared yields nothing, the width check gets the layer's polygons directly. This is
    // the same form width_of_shapes passes.
    return checks::foundry_min_width(checks::layer_polygon_f64s(cell, primary_layer(rule)), cell.name, rule);
}

std::vector<Violation> spacing_of_store(const library::Cell& cell, IslandStore& store, const tech::Technology& tech,
                                        const DRCRule& rule) {
    // The Held pointer keeps the taken islands alive while the check reads their regions.
    const Held islands = store.take(primary_layer(rule));
    return checks::foundry_min_spacing(islands->regions, cell.name, tech, rule);
}

std::vector<Violation> cross_spacing_of_store(const library::Cell& cell, IslandStore& store,
                                              const tech::Technology& tech, const DRCRule& rule) {
    const Held a = store.take(primary_layer(rule));
    // On one layer number, the second take is skipped and both sides read the same regions. This
    // agrees with reads_cross listing that number once.
    const Held b = primary_layer(rule) == other_layer(rule) ? nullptr : store.take(other_layer(rule));
    return checks::foundry_min_spacing_cross(a->regions, b ? std::span(b->regions) : std::span(a->regions), cell.name,
                                             tech, rule);
}

std::vector<Violation> enclosure_of_store(const library::Cell& cell, IslandStore& store, const tech::Technology& tech,
                                          const DRCRule& rule) {
    // Outer material is the scope's own layer and inner material is the other layer. select
    // assigns them the same way for Reach::Overlapping.
    const Held outer = store.take(primary_layer(rule));
    const Held inner = store.take(other_layer(rule));
    return checks::foundry_min_enclosure(outer->regions, inner->regions, cell.name, tech, rule);
}

std::vector<Violation> notch_of_store(const library::Cell& cell, IslandStore& store, const tech::Technology& tech,
                                      const DRCRule& rule) {
    const Held islands = store.take(primary_layer(rule));
    return checks::foundry_min_notch(islands->regions, cell.name, tech, rule);
}

std::vector<Violation> area_of_store(const library::Cell& cell, IslandStore& store, const tech::Technology& tech,
                                     const DRCRule& rule) {
    const Held islands = store.take(primary_layer(rule));
    return checks::foundry_min_area(islands->regions, cell.name, tech, rule);
}

// Gives one rule a private IslandStore over the cell, so it can run outside a full run. Check is
// the store form, passed as a template argument.
template <StoreCheck Check>
std::vector<Violation> alone(const library::Cell& cell, const tech::Technology& tech, const DRCRule& rule) {
    IslandStore store(cell);
    return Check(cell, store, tech, rule);
}

// ---- the same checks over gathered shapes -----------------------------------------
//
// The insertion check hands these the whole clusters of touching shapes
// within the rule's reach of the new shape (drc/insertion_check), so every
// island they build is an island of the cell, and everything that can
// shield a gap near the new shape (material within the rule's distance)
// is among them.

std::vector<PolygonF64> polygons(std::span<const geo::Shape> shapes) {
    // A shape may give several polygons; they are appended in shape order, so the gathering order
    // survives.
    std::vector<PolygonF64> out;
    for (const geo::Shape& s : shapes)
        for (PolygonF64& p : s.to_polygon_f64s()) out.push_back(std::move(p));
    return out;
}

std::vector<geo::PolygonWithHolesF64> islands(std::span<const geo::Shape> shapes) {
    // Keeps only the united regions, the same form the store's islands carry. List and store
    // checks therefore see alike input.
    return checks::unite_islands(polygons(shapes)).regions;
}

std::vector<Violation> width_of_shapes(const GatheredShapes& in, std::string_view cell_name, const tech::Technology&,
                                       const DRCRule& rule) {
    // Width takes plain polygons here, as the store path's fallback does, rather than united
    // islands.
    return checks::foundry_min_width(polygons(in.primary), cell_name, rule);
}

std::vector<Violation> spacing_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                         const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_spacing(islands(in.primary), cell_name, tech, rule);
}

std::vector<Violation> cross_spacing_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                               const tech::Technology& tech, const DRCRule& rule) {
    const std::vector<geo::PolygonWithHolesF64> a = islands(in.primary);
    // With same_list set, the selection holds one list, so only `in.primary` is united.
    const std::vector<geo::PolygonWithHolesF64> b = in.same_list ? std::vector<geo::PolygonWithHolesF64>{}
                                                                 : islands(in.other);
    return checks::foundry_min_spacing_cross(a, b, cell_name, tech, rule);
}

std::vector<Violation> enclosure_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                           const tech::Technology& tech, const DRCRule& rule) {
    const std::vector<geo::PolygonWithHolesF64> outer = islands(in.primary);
    // When both scope layers share a number, one united list serves as both outer and inner.
    if (in.same_list) return checks::foundry_min_enclosure(outer, outer, cell_name, tech, rule);
    return checks::foundry_min_enclosure(outer, islands(in.other), cell_name, tech, rule);
}

std::vector<Violation> notch_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                       const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_notch(islands(in.primary), cell_name, tech, rule);
}

std::vector<Violation> area_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                      const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_area(islands(in.primary), cell_name, tech, rule);
}

// ---- reasons ---------------------------------------------------------------------

std::optional<std::string> enclosure_needs_two_layers(const DRCRule&) {
    return "MinEnclosure requires InterLayer scope";
}
// Notch and area judge one layer's islands, so their two-layer slot holds only these reason texts.
std::optional<std::string> notch_needs_one_layer(const DRCRule&) { return "MinNotch requires IntraLayer scope"; }
std::optional<std::string> area_needs_one_layer(const DRCRule&) { return "MinArea requires IntraLayer scope"; }

// Reaches: width and area read one island; spacing and notches the
// islands within the rule's distance (another island there may shield a
// gap); two-layer spacing those of both layers; enclosure the overlapping
// islands of both layers.
const KindRow kWidth{RuleKind::Tag::MinWidth, {alone<width_of_store>, nullptr, Reach::Island, width_of_shapes, width_of_store, reads_primary}, {}};
// The first slot serves one-layer scopes and the second serves two-layer scopes. Two-layer spacing
// reads both layers' nearby islands, or a single list when the numbers match.
const KindRow kSpacing{RuleKind::Tag::MinSpacing,
                       {alone<spacing_of_store>, nullptr, Reach::IslandsNear, spacing_of_shapes, spacing_of_store, reads_primary},
                       {alone<cross_spacing_of_store>, nullptr, Reach::IslandsNearBothLayers, cross_spacing_of_shapes,
                        cross_spacing_of_store, reads_cross}};
// Enclosure has no one-layer check: a one-layer MinEnclosure rule yields the reason text instead
// of findings.
const KindRow kEnclosure{RuleKind::Tag::MinEnclosure,
                         {nullptr, enclosure_needs_two_layers},
                         {alone<enclosure_of_store>, nullptr, Reach::Overlapping, enclosure_of_shapes, enclosure_of_store,
                          reads_both}};
const KindRow kNotch{RuleKind::Tag::MinNotch,
                     {alone<notch_of_store>, nullptr, Reach::IslandsNear, notch_of_shapes, notch_of_store, reads_primary},
                     {nullptr, notch_needs_one_layer}};
const KindRow kArea{RuleKind::Tag::MinArea,
                    {alone<area_of_store>, nullptr, Reach::Island, area_of_shapes, area_of_store, reads_primary},
                    {nullptr, area_needs_one_layer}};

}  // namespace

const KindRow* foundry_kind_row(RuleKind::Tag tag) {
    switch (tag) {
        case RuleKind::Tag::MinWidth: return &kWidth;
        case RuleKind::Tag::MinSpacing: return &kSpacing;
        case RuleKind::Tag::MinEnclosure: return &kEnclosure;
        case RuleKind::Tag::MinNotch: return &kNotch;
        case RuleKind::Tag::MinArea: return &kArea;
        case RuleKind::Tag::GridAlignment:
        // Grid and angle read alike under both readings, so a null row sends the caller to the
        // classic row.
        case RuleKind::Tag::Angle: return nullptr;
    }
    // Reached only for a tag outside the listed enumerators, which also falls back to the classic
    // row.
    return nullptr;
}

}  // namespace qel::drc
