/*
 * Gives a layer its default RGBA colour from its number alone: the number picks a hue, and that
 * hue is turned into red, green and blue by the usual six-sector HSV conversion, with value fixed
 * at 0.85 and saturation at 0.65.
 */
#include "io/techfile/default_color.hpp"

#include <algorithm>
#include <cmath>

namespace qel::io::techfile {
namespace {

std::uint8_t channel(float c) {
    const float v = std::clamp(c * 255.0f, 0.0f, 255.0f);
    // Clamping first keeps the cast in 0..255; the cast then truncates, so v = 0.85 gives 216.75
    // and becomes 216.
    return static_cast<std::uint8_t>(v);  // truncates
}

}  // namespace

std::array<std::uint8_t, 4> default_layer_color(std::uint16_t layer_number) {
    // Single precision throughout: the exact bytes depend on it.
    const float h = std::fmod(static_cast<float>(layer_number) * 137.508f, 360.0f);
    const float h6 = h / 60.0f;
    const float fl = std::floor(h6);
    // sector picks which sixth of the wheel the hue is in; f is how far into that sixth it lies,
    // from 0 to under 1.
    const int sector = static_cast<int>(fl) % 6;
    const float f = h6 - fl;
    const float v = 0.85f;
    const float s = 0.65f;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // These starting values are the same as case 0.
    float r = v, g = t, b = p;
    switch (sector) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        default: r = v, g = p, b = q; break;
    }
    return {channel(r), channel(g), channel(b), 255};
}

}  // namespace qel::io::techfile
