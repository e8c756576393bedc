/*
 * Places boxes exactly in 64 bits and checks the result before it is converted back to 32-bit
 * geometry. placed orients and shifts a box in int64. The outside_coordinates overloads report a
 * box or offset that would not fit in int32 as an OutOfRange PlacementError naming the offending
 * span.
 */
#include "placement/wide_box.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace qel::placement {

namespace {

constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

// Both bounds are inclusive, so INT32_MIN and INT32_MAX themselves are valid coordinates.
bool fits(int64_t v) { return v >= kMin && v <= kMax; }

// The orientation's image of a point, without the 32-bit wrap of
// geo::apply_orientation (a negated -2^31 stays positive).
void orient(geo::Orientation o, int64_t& x, int64_t& y) {
    // The old coordinates are copied because several cases write x before reading the old x or y.
    const int64_t px = x, py = y;
    switch (o) {
        case geo::Orientation::R0: break;
        case geo::Orientation::R90: x = -py, y = px; break;
        case geo::Orientation::R180: x = -px, y = -py; break;
        case geo::Orientation::R270: x = py, y = -px; break;
        case geo::Orientation::MX: y = -py; break;
        case geo::Orientation::MX90: x = py, y = px; break;
        case geo::Orientation::MX180: x = -px; break;
        case geo::Orientation::MX270: x = -py, y = -px; break;
    }
}

}  // namespace

WideBox WideBox::placed(const geo::AABB& b, const geo::Translate& t) {
    int64_t x0 = b.min.x, y0 = b.min.y, x1 = b.max.x, y1 = b.max.y;
    orient(t.orientation, x0, y0);
    orient(t.orientation, x1, y1);
    // An orientation can swap which corner is lower, so the extremes are taken again. R180 of
    // (0,0)-(10,5) maps the corners to (0,0) and (-10,-5), giving (-10,-5)-(0,0) before the shift.
    return {std::min(x0, x1) + t.x, std::min(y0, y1) + t.y, std::max(x0, x1) + t.x, std::max(y0, y1) + t.y};
}

std::optional<PlacementError> outside_coordinates(const WideBox& b, std::string_view what) {
    const auto error = [&](char axis, int64_t lo, int64_t hi) {
        return PlacementError{PlacementError::Kind::OutOfRange,
                              fmt::format("{} would span {} = {}..{}, outside the 32-bit coordinates ({}..{})", what,
                                          axis, lo, hi, kMin, kMax)};
    };
    // x is checked first, so a box out of range on both axes reports only x.
    if (!fits(b.min_x) || !fits(b.max_x)) return error('x', b.min_x, b.max_x);
    if (!fits(b.min_y) || !fits(b.max_y)) return error('y', b.min_y, b.max_y);
    return std::nullopt;
}

std::optional<PlacementError> outside_coordinates(int64_t x, int64_t y, std::string_view what) {
    if (fits(x) && fits(y)) return std::nullopt;
    return PlacementError{PlacementError::Kind::OutOfRange,
                          fmt::format("{} would be ({}, {}), outside the 32-bit coordinates ({}..{})", what, x, y,
                                      kMin, kMax)};
}

}  // namespace qel::placement
