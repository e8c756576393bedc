#pragma once
// The colour a loaded layer gets before anyone styles it: layer numbers are
// spread around the colour wheel by the golden angle, so neighbouring
// numbers get clearly different hues.
#include <array>
#include <cstdint>

namespace qel::io::techfile {

// {red, green, blue, alpha}; alpha is always 255.
std::array<std::uint8_t, 4> default_layer_color(std::uint16_t layer_number);

}  // namespace qel::io::techfile
