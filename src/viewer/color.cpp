/*
 * Converts between sRGB bytes and linear light, undoes premultiplied alpha, scales a colour in
 * linear light and composites straight-alpha packed pixels. The functions share no state;
 * scale_color is built from the two conversions.
 */
#include "viewer/color.hpp"

#include <algorithm>
#include <cmath>

namespace qel::viewer {

// A linear segment for bytes up to 10 and a 2.4 power curve above, both on the 0–255 scale.
float linear_from_srgb(uint8_t s) {
    if (s <= 10) return static_cast<float>(s) / 3294.6f;
    return std::pow((static_cast<float>(s) + 14.025f) / 269.025f, 2.4f);
}

uint8_t srgb_from_linear(float l) {
    // Zero, negatives and NaN give 0; values above 1 give 255.
    if (!(l > 0.0f)) return 0;  // NaN too
    if (l <= 0.0031308f) return static_cast<uint8_t>(std::lround(3294.6f * l));
    if (l <= 1.0f) return static_cast<uint8_t>(std::lround(269.025f * std::pow(l, 1.0f / 2.4f) - 14.025f));
    return 255;
}

namespace {
uint8_t byte_from_unit(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}
}  // namespace

Color straight_alpha(Color c) {
    // A zero alpha is normalised to kTransparent; an opaque colour is already straight.
    if (c.a == 0 || c.a == 255) return c.a == 0 ? kTransparent : c;
    // Rounded v·255/a, capped at 255: a = 128, v = 64 gives (16320 + 64) / 128 = 128.
    const auto un = [&](uint8_t v) { return static_cast<uint8_t>(std::min(255u, (v * 255u + c.a / 2u) / c.a)); };
    return {un(c.r), un(c.g), un(c.b), c.a};
}

// Alpha is scaled directly, not through the sRGB curve; f = 0 yields transparent black.
Color scale_color(Color c, float f) {
    return {srgb_from_linear(linear_from_srgb(c.r) * f), srgb_from_linear(linear_from_srgb(c.g) * f),
            srgb_from_linear(linear_from_srgb(c.b) * f), byte_from_unit(static_cast<float>(c.a) / 255.0f * f)};
}

uint32_t straight_over(uint32_t src, uint32_t dst) {
    const Color s = Color::from_packed(src), d = Color::from_packed(dst);
    const double as = s.a / 255.0, ad = d.a / 255.0;
    const double a = as + ad * (1.0 - as);
    // Two fully transparent pixels blend to 0 rather than dividing by zero.
    if (a <= 0.0) return 0u;
    const auto mix = [&](uint8_t cs, uint8_t cd) {
        return static_cast<uint8_t>(std::lround(std::clamp((cs * as + cd * ad * (1.0 - as)) / a, 0.0, 255.0)));
    };
    return Color{mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), static_cast<uint8_t>(std::lround(a * 255.0))}.packed();
}

}  // namespace qel::viewer
