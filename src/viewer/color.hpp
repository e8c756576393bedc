#pragma once
// Colours as the canvas uses them: RGBA bytes with premultiplied alpha in
// sRGB, the form of LayerStyle colours (red in the lowest byte of the packed
// u32). Scaling a colour happens in linear light, so a scaled colour is a
// translucent version of the original rather than a darker one.
#include <cstdint>

namespace qel::viewer {

struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    static constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
    static constexpr Color from_packed(uint32_t c) {
        return {static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 24) & 0xFF)};
    }
    constexpr uint32_t packed() const {
        return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
    }
    constexpr bool is_transparent() const { return a == 0 && r == 0 && g == 0 && b == 0; }

    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color kWhite = Color::rgb(255, 255, 255);
inline constexpr Color kBlack = Color::rgb(0, 0, 0);
inline constexpr Color kTransparent = Color{};

// sRGB byte <-> linear light in [0, 1].
float linear_from_srgb(uint8_t s);
uint8_t srgb_from_linear(float l);

// The same colour with straight (not premultiplied) alpha.
Color straight_alpha(Color c);

// Packed straight-alpha pixel `src` over `dst` (both with red in the lowest
// byte), as the renderer blends an image drawn over another: alpha
// a = as + ad (1 - as), colour (cs as + cd ad (1 - as)) / a, per byte.
uint32_t straight_over(uint32_t src, uint32_t dst);

// Every channel, alpha included, multiplied by f in linear light.
Color scale_color(Color c, float f);

}  // namespace qel::viewer
