/*
 * Pairs each rule kind and scope with how it is evaluated: a whole-cell check, an optional reason
 * to skip, a reach, and the same check over gathered shapes. kind_row finds a kind's row, trying
 * the foundry table first for the foundry reading. scope_row picks the intra- or inter-layer
 * column from the rule's scope, and skip_reason and evaluated tell callers whether the rule runs.
 * implicit_rules adds the grid and angle rules the technology implies for each layer key.
 */
#include "drc/rule_table.hpp"

#include <fmt/format.h>

#include <limits>
#include <unordered_set>

#include "drc/checks/angle.hpp"
#include "drc/checks/enclosure.hpp"
#include "drc/checks/grid.hpp"
#include "drc/checks/min_width.hpp"
#include "drc/checks/spacing.hpp"
#include "drc/foundry_rule_table.hpp"

namespace qel::drc {

using namespace qel::rules;

namespace {

// ---- whole-cell checks -------------------------------------------------------

std::vector<Violation> width_of_cell(const library::Cell& cell, const tech::Technology&, const DRCRule& rule) {
    // Each whole-cell check takes layer and datatype from the rule's scope and the limit from its
    // kind's threshold.
    const ids::LayerId l = rule.scope.layer();
    return checks::check_min_width(cell, l.layer, l.datatype, rule, rule.kind.threshold());
}

std::vector<Violation> spacing_of_cell(const library::Cell& cell, const tech::Technology& tech, const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer();
    return checks::check_min_spacing(cell, tech, l.layer, l.datatype, rule, rule.kind.threshold());
}

std::vector<Violation> cross_spacing_of_cell(const library::Cell& cell, const tech::Technology& tech,
                                             const DRCRule& rule) {
    // Dereferences other(), so it relies on the scope having a second layer, which is the case for
    // the inter column scope_row chooses.
    const ids::LayerId l = rule.scope.layer(), o = *rule.scope.other();
    return checks::check_min_spacing_cross(cell, tech, l.layer, l.datatype, o.layer, o.datatype, rule,
                                           rule.kind.threshold());
}

std::vector<Violation> enclosure_of_cell(const library::Cell& cell, const tech::Technology& tech, const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer(), o = *rule.scope.other();
    return checks::check_min_enclosure(cell, tech, l.layer, l.datatype, o.layer, o.datatype, rule,
                                       rule.kind.threshold());
}

std::vector<Violation> grid_of_cell(const library::Cell& cell, const tech::Technology&, const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer();
    return checks::check_grid_alignment(cell, l.layer, l.datatype, rule, rule.kind.threshold());
}

std::vector<Violation> angles_of_cell(const library::Cell& cell, const tech::Technology&, const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer();
    return checks::check_angles(cell, l.layer, l.datatype, rule);
}

// ---- the same checks over gathered shapes --------------------------------------

std::vector<geo::PolygonF64> polygons(std::span<const geo::Shape> shapes) {
    // A shape may yield several polygons. All of them are flattened into one list in shape order.
    std::vector<geo::PolygonF64> out;
    for (const geo::Shape& s : shapes)
        for (geo::PolygonF64& p : s.to_polygon_f64s()) out.push_back(std::move(p));
    return out;
}

std::vector<Violation> width_of_shapes(const GatheredShapes& in, std::string_view cell_name, const tech::Technology&,
                                       const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer();
    // Width works on the shapes themselves, while spacing and enclosure first convert them to
    // polygons.
    return checks::min_width_of_shapes(in.primary, cell_name, l.layer, l.datatype, rule, rule.kind.threshold());
}

std::vector<Violation> spacing_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                         const tech::Technology& tech, const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer();
    return checks::min_spacing_of_polygons(polygons(in.primary), cell_name, tech, l.layer, l.datatype, rule,
                                           rule.kind.threshold());
}

std::vector<Violation> cross_spacing_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                               const tech::Technology& tech, const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer(), o = *rule.scope.other();
    // A side without shapes has no pairs (the insertion check's run without
    // the new shape, when it stands alone on its side).
    if (in.primary.empty() || (!in.same_list && in.other.empty())) return {};
    const std::vector<geo::PolygonF64> a = polygons(in.primary);
    // When both sides come from one list, that list is converted once and passed as both sides,
    // with the flag set to true.
    if (in.same_list)
        return checks::min_spacing_cross_of_polygons(a, a, true, cell_name, tech, l.layer, l.datatype, o.layer,
                                                     o.datatype, rule, rule.kind.threshold());
    return checks::min_spacing_cross_of_polygons(a, polygons(in.other), false, cell_name, tech, l.layer, l.datatype,
                                                 o.layer, o.datatype, rule, rule.kind.threshold());
}

std::vector<Violation> enclosure_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                           const tech::Technology& tech, const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer(), o = *rule.scope.other();
    return checks::min_enclosure_of_polygons(polygons(in.primary), polygons(in.other), cell_name, tech, l.layer,
                                             l.datatype, o.layer, o.datatype, rule, rule.kind.threshold());
}

std::vector<Violation> grid_of_shapes(const GatheredShapes& in, std::string_view cell_name, const tech::Technology&,
                                      const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer();
    std::vector<Violation> out;
    // Grid and angle findings are per shape, so each shape's violations are appended in gather
    // order.
    for (const geo::Shape& s : in.primary)
        checks::grid_violations_of_shape(s, cell_name, l.layer, l.datatype, rule, rule.kind.threshold(), out);
    return out;
}

std::vector<Violation> angles_of_shapes(const GatheredShapes& in, std::string_view cell_name, const tech::Technology&,
                                        const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer();
    std::vector<Violation> out;
    for (const geo::Shape& s : in.primary)
        checks::angle_violations_of_shape(s, cell_name, l.layer, l.datatype, rule, out);
    return out;
}

// ---- reasons for not evaluating a rule -------------------------------------------

std::optional<std::string> enclosure_needs_two_layers(const DRCRule&) {
    // An intra-layer MinEnclosure is always skipped, since its check entry is null.
    return "MinEnclosure requires InterLayer scope";
}

// A grid of 0 has no multiples to compare with, and one above the largest
// coordinate cannot be a remainder's divisor.
std::optional<std::string> unusable_grid(const DRCRule& rule) {
    // Example: a grid of 5 passes, while 0 or any value above 2147483647 yields a reason naming
    // the grid.
    const uint32_t g = rule.kind.threshold();
    if (g != 0 && g <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return fmt::format("GridAlignment grid of {} DBU cannot be checked", g);
}

std::optional<std::string> zero_angle(const DRCRule& rule) {
    if (rule.kind.threshold() != 0) return std::nullopt;
    return "Angle multiple of 0° cannot be checked";
}

std::optional<std::string> notch_not_implemented(const DRCRule&) { return "MinNotch check not yet implemented"; }
std::optional<std::string> area_not_implemented(const DRCRule&) { return "MinArea check not yet implemented"; }

// ---- the table -------------------------------------------------------------------

// In tag order (RuleKind::Tag), so a kind's row is found by its tag.
const KindRow kTable[] = {
    {RuleKind::Tag::MinWidth, {width_of_cell, nullptr, Reach::Island, width_of_shapes}, {}},
    {RuleKind::Tag::MinSpacing,
     {spacing_of_cell, nullptr, Reach::IslandsNear, spacing_of_shapes},
     {cross_spacing_of_cell, nullptr, Reach::ShapesNear, cross_spacing_of_shapes}},
    {RuleKind::Tag::MinEnclosure,
     {nullptr, enclosure_needs_two_layers, Reach::Shape, nullptr},
     {enclosure_of_cell, nullptr, Reach::Overlapping, enclosure_of_shapes}},
    {RuleKind::Tag::GridAlignment, {grid_of_cell, unusable_grid, Reach::Shape, grid_of_shapes}, {}},
    {RuleKind::Tag::Angle, {angles_of_cell, zero_angle, Reach::Shape, angles_of_shapes}, {}},
    {RuleKind::Tag::MinNotch, {nullptr, notch_not_implemented}, {nullptr, notch_not_implemented}},
    {RuleKind::Tag::MinArea, {nullptr, area_not_implemented}, {nullptr, area_not_implemented}},
};

// Counts the rows, seven, one for each tag listed.
constexpr size_t kKinds = sizeof(kTable) / sizeof(kTable[0]);

}  // namespace

// For the foundry reading, a non-null foundry row wins; otherwise the built-in row is used. A tag
// beyond the table falls back to row 0, the MinWidth row.
const KindRow& kind_row(RuleKind::Tag tag, tech::RuleReading reading) {
    if (reading == tech::RuleReading::Foundry)
        if (const KindRow* row = foundry_kind_row(tag)) return *row;
    const auto i = static_cast<size_t>(tag);
    // Every tag has its row at its own index (checked by the table's tests).
    return kTable[i < kKinds ? i : 0];
}

const ScopeRow& scope_row(const DRCRule& rule, tech::RuleReading reading) {
    const KindRow& row = kind_row(rule.kind.tag(), reading);
    return rule.scope.is_inter_layer() ? row.inter : row.intra;
}

std::optional<std::string> skip_reason(const DRCRule& rule, tech::RuleReading reading) {
    const ScopeRow& row = scope_row(rule, reading);
    // A row without a skip function never gives a reason.
    return row.skip ? row.skip(rule) : std::nullopt;
}

bool evaluated(const DRCRule& rule, tech::RuleReading reading) {
    // Both conditions are needed. MinNotch and MinArea have no check and always give a reason, an
    // intra-layer MinEnclosure has no check, and a grid of 0 has a check but gives a reason.
    return scope_row(rule, reading).check && !skip_reason(rule, reading);
}

// Adds one "grid.{layer}" rule per key when the technology's DRC grid is nonzero. It then adds one
// 45° "angle.{layer}" rule per key whose layer has no enabled intra-layer Angle rule. All grid
// rules come before all angle rules.
std::vector<DRCRule> implicit_rules(std::span<const ids::LayerId> keys, const tech::Technology& tech) {
    std::vector<DRCRule> out;
    if (const uint32_t grid = tech.drc_grid_dbu(); grid != 0)
        for (const ids::LayerId& k : keys)
            out.push_back({fmt::format("grid.{}", k.layer), RuleKind::grid_alignment(grid),
                           RuleScope::intra_layer(k), Severity::Error});
    // Keyed by layer number alone, so an explicit angle rule on one datatype suppresses the
    // implicit rule for every key with that layer number.
    std::unordered_set<uint16_t> explicit_angle;
    for (const tech::RuleEntry& e : tech.rules())
        if (e.enabled && e.rule.kind.tag() == RuleKind::Tag::Angle && !e.rule.scope.is_inter_layer())
            explicit_angle.insert(e.rule.scope.layer().layer);
    for (const ids::LayerId& k : keys)
        if (!explicit_angle.contains(k.layer))
            out.push_back({fmt::format("angle.{}", k.layer), RuleKind::angle(45), RuleScope::intra_layer(k),
                           Severity::Error});
    return out;
}

}  // namespace qel::drc
