#pragma once
// Placement arithmetic in 64 bits: a box placed, moved or grown here is
// exact, and is checked against the 32-bit coordinates before it becomes
// geometry (32-bit arithmetic would wrap a box that crosses the limits onto
// the other side of the plane).
#include <cstdint>
#include <optional>
#include <string_view>

#include "geo/aabb.hpp"
#include "geo/translate.hpp"
#include "placement/placement_error.hpp"

namespace qel::placement {

struct WideBox {
    int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;

    static WideBox of(const geo::AABB& b) { return {b.min.x, b.min.y, b.max.x, b.max.y}; }
    // The box placed by `t` (orientation first, translation second), exactly.
    static WideBox placed(const geo::AABB& b, const geo::Translate& t);
};

// An OutOfRange error naming `what` and the offending span when the box
// leaves the 32-bit coordinates; nothing otherwise.
std::optional<PlacementError> outside_coordinates(const WideBox& box, std::string_view what);

// The same for a translation (an instance's offset, say).
std::optional<PlacementError> outside_coordinates(int64_t x, int64_t y, std::string_view what);

}  // namespace qel::placement
