#pragma once
// How the inside of a layer's shapes is painted. The codes are fixed: they
// are the integer values scripts see.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qel::tech {

enum class FillStyle : uint8_t {
    Solid = 0,
    NoFill = 1,
    Diagonal = 2,
    DiagonalBack = 3,
    Horizontal = 4,
    Vertical = 5,
};

// The member name: "Solid", "NoFill", ...
constexpr std::string_view fill_style_name(FillStyle f) {
    switch (f) {
        case FillStyle::Solid: return "Solid";
        case FillStyle::NoFill: return "NoFill";
        case FillStyle::Diagonal: return "Diagonal";
        case FillStyle::DiagonalBack: return "DiagonalBack";
        case FillStyle::Horizontal: return "Horizontal";
        case FillStyle::Vertical: return "Vertical";
    }
    return "Solid";
}

// The member for a code 0..5; absent for any other code.
constexpr std::optional<FillStyle> fill_style_from_code(int64_t code) {
    if (code < 0 || code > 5) return std::nullopt;
    return static_cast<FillStyle>(code);
}

}  // namespace qel::tech
