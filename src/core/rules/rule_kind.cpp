/*
 * Gives RuleKind its three text forms: the variant name, a display text with threshold and unit,
 * and a debug text. Each switches on the tag and prints the full payload, so MinArea shows its u64
 * area.
 */
#include "rules/rule_kind.hpp"

#include <fmt/format.h>

namespace qel::rules {

std::string_view RuleKind::name() const {
    switch (tag_) {
        case Tag::MinWidth: return "MinWidth";
        case Tag::MinSpacing: return "MinSpacing";
        case Tag::MinEnclosure: return "MinEnclosure";
        case Tag::GridAlignment: return "GridAlignment";
        case Tag::Angle: return "Angle";
        case Tag::MinNotch: return "MinNotch";
        case Tag::MinArea: return "MinArea";
    }
    // Reached only for a tag value outside the enum, such as one made by a cast; it then reads as
    // MinWidth.
    return "MinWidth";
}

std::string RuleKind::display_string() const {
    switch (tag_) {
        case Tag::MinWidth: return fmt::format("minimum width ({} DBU)", value_);
        case Tag::MinSpacing: return fmt::format("minimum spacing ({} DBU)", value_);
        case Tag::MinEnclosure: return fmt::format("minimum enclosure ({} DBU)", value_);
        case Tag::GridAlignment: return fmt::format("grid alignment ({} DBU)", value_);
        // The Angle payload is a multiple in degrees, not a DBU length, so no unit is printed.
        case Tag::Angle: return fmt::format("angle ({}° multiples)", value_);
        case Tag::MinNotch: return fmt::format("minimum notch ({} DBU)", value_);
        case Tag::MinArea: return fmt::format("minimum area ({} DBU²)", value_);
    }
    return {};
}

std::string RuleKind::debug_string() const {
    switch (tag_) {
        case Tag::GridAlignment: return fmt::format("GridAlignment {{ grid_dbu: {} }}", value_);
        case Tag::Angle: return fmt::format("Angle {{ multiple: {} }}", value_);
        // The remaining kinds print as "Name(payload)", e.g. "MinSpacing(140)".
        default: return fmt::format("{}({})", name(), value_);
    }
}

}  // namespace qel::rules
