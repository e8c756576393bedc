#include "drc/foundry_rule_table.hpp"

#include "drc/checks/foundry_checks.hpp"
#include "drc/checks/shared.hpp"

namespace qel::drc {

using namespace qel::rules;
using geo::PolygonF64;

namespace {

std::vector<PolygonF64> primary_polygons(const library::Cell& cell, const DRCRule& rule) {
    return checks::layer_polygon_f64s(cell, rule.scope.layer().layer);
}

// ---- whole-cell checks ----------------------------------------------------------

std::vector<Violation> width_of_cell(const library::Cell& cell, const tech::Technology&, const DRCRule& rule) {
    return checks::foundry_min_width(primary_polygons(cell, rule), cell.name, rule);
}

std::vector<Violation> spacing_of_cell(const library::Cell& cell, const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_spacing(primary_polygons(cell, rule), cell.name, tech, rule);
}

std::vector<Violation> cross_spacing_of_cell(const library::Cell& cell, const tech::Technology& tech,
                                             const DRCRule& rule) {
    const uint16_t a = rule.scope.layer().layer, b = rule.scope.other()->layer;
    const std::vector<PolygonF64> other = a == b ? std::vector<PolygonF64>{} : checks::layer_polygon_f64s(cell, b);
    return checks::foundry_min_spacing_cross(primary_polygons(cell, rule), other, cell.name, tech, rule);
}

std::vector<Violation> enclosure_of_cell(const library::Cell& cell, const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_enclosure(primary_polygons(cell, rule),
                                         checks::layer_polygon_f64s(cell, rule.scope.other()->layer), cell.name, tech,
                                         rule);
}

std::vector<Violation> notch_of_cell(const library::Cell& cell, const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_notch(primary_polygons(cell, rule), cell.name, tech, rule);
}

std::vector<Violation> area_of_cell(const library::Cell& cell, const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_area(primary_polygons(cell, rule), cell.name, tech, rule);
}

// ---- the same checks over gathered shapes -----------------------------------------
//
// The insertion check hands these the whole clusters of touching shapes
// within the rule's reach of the new shape (drc/insertion_check), so every
// island they build is an island of the cell, and everything that can
// shield a gap near the new shape (material within the rule's distance)
// is among them.

std::vector<PolygonF64> polygons(std::span<const geo::Shape> shapes) {
    std::vector<PolygonF64> out;
    for (const geo::Shape& s : shapes)
        for (PolygonF64& p : s.to_polygon_f64s()) out.push_back(std::move(p));
    return out;
}

std::vector<Violation> width_of_shapes(const GatheredShapes& in, std::string_view cell_name, const tech::Technology&,
                                       const DRCRule& rule) {
    return checks::foundry_min_width(polygons(in.primary), cell_name, rule);
}

std::vector<Violation> spacing_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                         const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_spacing(polygons(in.primary), cell_name, tech, rule);
}

std::vector<Violation> cross_spacing_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                               const tech::Technology& tech, const DRCRule& rule) {
    const std::vector<PolygonF64> other = in.same_list ? std::vector<PolygonF64>{} : polygons(in.other);
    return checks::foundry_min_spacing_cross(polygons(in.primary), other, cell_name, tech, rule);
}

std::vector<Violation> enclosure_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                           const tech::Technology& tech, const DRCRule& rule) {
    const std::vector<PolygonF64> outer = polygons(in.primary);
    return checks::foundry_min_enclosure(outer, in.same_list ? outer : polygons(in.other), cell_name, tech, rule);
}

std::vector<Violation> notch_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                       const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_notch(polygons(in.primary), cell_name, tech, rule);
}

std::vector<Violation> area_of_shapes(const GatheredShapes& in, std::string_view cell_name,
                                      const tech::Technology& tech, const DRCRule& rule) {
    return checks::foundry_min_area(polygons(in.primary), cell_name, tech, rule);
}

// ---- reasons ---------------------------------------------------------------------

std::optional<std::string> enclosure_needs_two_layers(const DRCRule&) {
    return "MinEnclosure requires InterLayer scope";
}
std::optional<std::string> notch_needs_one_layer(const DRCRule&) { return "MinNotch requires IntraLayer scope"; }
std::optional<std::string> area_needs_one_layer(const DRCRule&) { return "MinArea requires IntraLayer scope"; }

// Reaches: width and area read one island; spacing and notches the
// islands within the rule's distance (another island there may shield a
// gap); two-layer spacing those of both layers; enclosure the overlapping
// islands of both layers.
const KindRow kWidth{RuleKind::Tag::MinWidth, {width_of_cell, nullptr, Reach::Island, width_of_shapes}, {}};
const KindRow kSpacing{RuleKind::Tag::MinSpacing,
                       {spacing_of_cell, nullptr, Reach::IslandsNear, spacing_of_shapes},
                       {cross_spacing_of_cell, nullptr, Reach::IslandsNearBothLayers, cross_spacing_of_shapes}};
const KindRow kEnclosure{RuleKind::Tag::MinEnclosure,
                         {nullptr, enclosure_needs_two_layers},
                         {enclosure_of_cell, nullptr, Reach::Overlapping, enclosure_of_shapes}};
const KindRow kNotch{RuleKind::Tag::MinNotch,
                     {notch_of_cell, nullptr, Reach::IslandsNear, notch_of_shapes},
                     {nullptr, notch_needs_one_layer}};
const KindRow kArea{RuleKind::Tag::MinArea,
                    {area_of_cell, nullptr, Reach::Island, area_of_shapes},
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
        case RuleKind::Tag::Angle: return nullptr;
    }
    return nullptr;
}

}  // namespace qel::drc
