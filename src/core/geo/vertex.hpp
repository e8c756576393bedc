#pragma once
// The integer point in which every layout coordinate is held (DBU).
#include <cstdint>
#include <string>

namespace qel::geo {

// Coordinate arithmetic wraps on overflow (two's complement) instead of
// being undefined; in-range geometry is unaffected.
constexpr int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t wrap_neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

struct Vertex {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const Vertex&, const Vertex&) = default;

    // "Vertex { x: 3, y: -4 }"
    std::string debug_string() const;
};

}  // namespace qel::geo
