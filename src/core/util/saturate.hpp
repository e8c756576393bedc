#pragma once
// Float-to-integer conversions that never invoke undefined behaviour:
// out-of-range values clamp to the target range and NaN becomes 0.
#include <cmath>
#include <cstdint>
#include <limits>

namespace qel::util {

inline int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);  // truncates; callers round first
}

inline int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(v);
}

inline uint32_t saturate_u32(double v) {
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

inline uint64_t saturate_u64(double v) {
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(v);
}

// A 64-bit integer clamped to the 32-bit range (box growth near the edge
// of the coordinate range clamps instead of wrapping round).
inline int32_t clamp_i32(int64_t v) {
    return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// Nearest integer, halves away from zero (std::round), then saturated.
inline int32_t round_to_i32(double v) { return saturate_i32(std::round(v)); }

inline int32_t floor_to_i32(double v) { return saturate_i32(std::floor(v)); }
inline int32_t ceil_to_i32(double v) { return saturate_i32(std::ceil(v)); }

}  // namespace qel::util
