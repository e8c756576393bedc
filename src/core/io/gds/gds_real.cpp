#include "io/gds/gds_real.hpp"

#include <cmath>

namespace qel::io::gds {

double decode_real8(std::span<const uint8_t, 8> b) {
    uint64_t fraction = 0;
    for (int i = 1; i < 8; ++i) fraction = (fraction << 8) | b[i];
    const bool negative = (b[0] & 0x80) != 0;
    const int exponent = b[0] & 0x7F;
    // fraction < 2^56: one rounding here, the scaling below is exact (the
    // result always lies well inside the double's normal range).
    double v = std::ldexp(static_cast<double>(fraction), 4 * (exponent - 64) - 56);
    return negative ? -v : v;
}

std::optional<std::array<uint8_t, 8>> encode_real8(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    std::array<uint8_t, 8> out{};
    const uint8_t sign = std::signbit(value) ? 0x80 : 0x00;
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        out[0] = sign;
        return out;
    }
    // magnitude = m * 2^k with m a 53-bit integer (top bit 2^52 set).
    int x = 0;
    const double f = std::frexp(magnitude, &x);  // f in [0.5, 1)
    const uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
    const int k = x - 53;
    // We need fraction * 2^(4(e - 64) - 56) = m * 2^k, i.e. fraction =
    // m << s with s = k + 312 - 4e. Taking s in [0, 3] keeps the fraction
    // below 2^56 and its top hex digit non-zero.
    const int t = k + 312;
    int s = ((t % 4) + 4) % 4;
    int e = (t - s) / 4;
    uint64_t fraction = 0;
    if (e > 127) {
        // 2^252 is the double nearest to the largest real, 16^63 (1 - 2^-56),
        // so decoding that real gives it: it is written back as that real.
        if (magnitude != std::ldexp(1.0, 252)) return std::nullopt;
        out.fill(0xFF);
        out[0] = static_cast<uint8_t>(sign | 0x7F);
        return out;
    }
    if (e >= 0) {
        fraction = m << s;
    } else {
        // Below 16^-65: unnormalised with exponent 0, rounded to nearest even.
        const int shift = -(t);  // fraction = m >> shift, shift > 0 here
        e = 0;
        if (shift >= 60) {
            fraction = 0;
        } else {
            const uint64_t kept = m >> shift;
            const uint64_t rest = m & ((uint64_t{1} << shift) - 1);
            const uint64_t half = uint64_t{1} << (shift - 1);
            fraction = kept + ((rest > half || (rest == half && (kept & 1))) ? 1 : 0);
        }
    }
    out[0] = static_cast<uint8_t>(sign | e);
    for (int i = 7; i >= 1; --i) {
        out[i] = static_cast<uint8_t>(fraction & 0xFF);
        fraction >>= 8;
    }
    return out;
}

}  // namespace qel::io::gds
