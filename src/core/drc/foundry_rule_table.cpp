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

// ---- reasons ---------------------------------------------------------------------

std::optional<std::string> enclosure_needs_two_layers(const DRCRule&) {
    return "MinEnclosure requires InterLayer scope";
}
std::optional<std::string> notch_needs_one_layer(const DRCRule&) { return "MinNotch requires IntraLayer scope"; }
std::optional<std::string> area_needs_one_layer(const DRCRule&) { return "MinArea requires IntraLayer scope"; }

// No local rechecks: under this reading the insertion check runs the
// whole-cell checks before and after each insertion (drc/insertion_check).
const KindRow kWidth{RuleKind::Tag::MinWidth, {width_of_cell}, {}};
const KindRow kSpacing{RuleKind::Tag::MinSpacing, {spacing_of_cell}, {cross_spacing_of_cell}};
const KindRow kEnclosure{RuleKind::Tag::MinEnclosure, {nullptr, enclosure_needs_two_layers}, {enclosure_of_cell}};
const KindRow kNotch{RuleKind::Tag::MinNotch, {notch_of_cell}, {nullptr, notch_needs_one_layer}};
const KindRow kArea{RuleKind::Tag::MinArea, {area_of_cell}, {nullptr, area_needs_one_layer}};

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
