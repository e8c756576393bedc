#pragma once
// How a layer is drawn: a style name, an RGBA colour, visibility and fill.
// The colour is packed into one u32 with red in the lowest byte, then green,
// blue and alpha.
#include <cstdint>
#include <string>
#include <utility>

#include "tech/fill_style.hpp"

namespace qel::tech {

struct LayerStyle {
    std::string name;
    uint32_t color = 0;
    bool visible = true;
    FillStyle fill = FillStyle::Solid;

    static constexpr uint32_t pack_color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
    }
    // An opaque style (alpha 255), the form scripts build.
    static LayerStyle from_rgb(uint8_t r, uint8_t g, uint8_t b, bool visible, FillStyle fill, std::string name) {
        return LayerStyle{std::move(name), pack_color(r, g, b, 255), visible, fill};
    }

    constexpr uint8_t red() const { return static_cast<uint8_t>(color & 0xFF); }
    constexpr uint8_t green() const { return static_cast<uint8_t>((color >> 8) & 0xFF); }
    constexpr uint8_t blue() const { return static_cast<uint8_t>((color >> 16) & 0xFF); }
    constexpr uint8_t alpha() const { return static_cast<uint8_t>((color >> 24) & 0xFF); }

    friend bool operator==(const LayerStyle&, const LayerStyle&) = default;
};

}  // namespace qel::tech
