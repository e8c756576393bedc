/*
 * Renders each DrcError alternative for the user: message() builds a one-line text from the
 * alternative's fields, code() maps it to a fixed diagnostic code, and help() adds guidance for
 * some. message() and code() dispatch through std::visit over an Overload with one lambda per
 * alternative, so a new alternative needs a lambda in both or they stop compiling. help() tests
 * alternatives with get_if instead, so a new alternative simply gets no help.
 */
#include "rules/drc_error.hpp"

#include <fmt/format.h>

#include "util/overload.hpp"

namespace qel::rules {

std::string DrcError::message() const {
    return std::visit(
        util::Overload{
            [](const ScopeMismatch& e) {
                // Both parts use their debug forms, e.g. "MinWidth(100)" and "IntraLayer(LayerId {
                // layer: 1, datatype: 0 })".
                return fmt::format("The rule type '{}' cannot be applied to the scope '{}'", e.kind.debug_string(),
                                   e.scope.debug_string());
            },
            [](const MissingField& e) {
                return fmt::format("Cannot create rule '{}': the field '{}' is required", e.name, e.field);
            },
            [](const LayerNotFound& e) {
                // The layer appears in debug form, with number and datatype, not as a technology
                // name.
                return fmt::format("Cell '{}' cannot be checked: layer {} contains no geometry", e.cell,
                                   e.layer.debug_string());
            },
            [](const DuplicateRuleName& e) { return fmt::format("duplicate DRC rule name: '{}'", e.name); },
            [](const UnknownRule& e) { return fmt::format("unknown DRC rule: '{}'", e.name); },
            [](const InternalInvariant& e) { return fmt::format("DRC internal invariant violated: {}", e.context); },
            [](const ShapeRejected& e) {
                // Only the layer and cell are shown; the rule that rejected the shape is not part
                // of this alternative.
                return fmt::format("shape rejected on layer {} in cell '{}': violates DRC constraints",
                                   e.layer.debug_string(), e.cell);
            },
        },
        value_);
}

// Each alternative has one constant code with the "drc::" prefix, independent of its fields.
std::string_view DrcError::code() const {
    return std::visit(util::Overload{
                          [](const ScopeMismatch&) { return std::string_view("drc::scope_mismatch"); },
                          [](const MissingField&) { return std::string_view("drc::missing_field"); },
                          [](const LayerNotFound&) { return std::string_view("drc::layer_not_found"); },
                          [](const DuplicateRuleName&) { return std::string_view("drc::duplicate_rule_name"); },
                          [](const UnknownRule&) { return std::string_view("drc::unknown_rule"); },
                          [](const InternalInvariant&) { return std::string_view("drc::internal_invariant"); },
                          [](const ShapeRejected&) { return std::string_view("drc::shape_rejected"); },
                      },
                      value_);
}

std::optional<std::string> DrcError::help() const {
    // The context is repeated here so it also appears under the help heading, next to the hint
    // that the fault lies in the engine.
    if (const auto* e = get_if<InternalInvariant>())
        return fmt::format("This is a bug in the DRC engine, not your layout or rules.\nContext: {}", e->context);
    // The ShapeRejected help is a fixed text; it does not mention the cell or layer of the error.
    if (get_if<ShapeRejected>())
        return std::string(
            "Use `add_shape_relative` to place the shape so spacing/enclosure rules are satisfied by construction:\n"
            "  cell.add_shape_relative(layer, anchor=existing_shape, size=(w, h), side=Side.RIGHT, "
            "align=Align.CENTER, gap=min_spacing)");
    // Every other alternative carries no help.
    return std::nullopt;
}

}  // namespace qel::rules
