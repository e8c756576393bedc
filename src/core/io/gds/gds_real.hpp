#pragma once
// The 8-byte real of GDSII: sign bit, 7-bit excess-64 exponent of 16 and a
// 56-bit fraction, value = (-1)^s * fraction / 2^56 * 16^(exponent - 64).
//
// Decoding is correctly rounded (the 56-bit fraction is converted to a
// double once, then scaled by an exact power of two). Encoding is exact: a
// double has 53 significant bits, which always fit in the 56-bit fraction,
// so every finite double inside the format's range comes back bit for bit.
// That is the form gdstk and KLayout write too: 0.001 encodes as
// 3E 41 89 37 4B C6 A7 F0. Some writers truncate the decimal value instead
// (3E 41 89 37 4B C6 A7 EF for 0.001); both decode to the same double.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace qel::io::gds {

double decode_real8(std::span<const uint8_t, 8> bytes);

// nullopt for NaN, infinities and magnitudes of 16^63 or more, which the
// format cannot hold. Magnitudes below the smallest normalised value are
// encoded unnormalised (rounded to nearest), down to zero.
std::optional<std::array<uint8_t, 8>> encode_real8(double value);

}  // namespace qel::io::gds
