#pragma once
// The eight Manhattan orientations of an instance: Rn rotates
// counter-clockwise by n degrees; MXn mirrors across the x axis (y -> -y)
// first and then rotates by n degrees.
#include <array>
#include <cstdint>
#include <string_view>

#include "geo/vertex.hpp"

namespace qel::geo {

enum class Orientation : uint8_t { R0 = 0, R90 = 1, R180 = 2, R270 = 3, MX = 4, MX90 = 5, MX180 = 6, MX270 = 7 };

inline constexpr std::array<Orientation, 8> kAllOrientations = {
    Orientation::R0, Orientation::R90, Orientation::R180, Orientation::R270,
    Orientation::MX, Orientation::MX90, Orientation::MX180, Orientation::MX270};

constexpr std::string_view orientation_name(Orientation o) {
    constexpr std::array<std::string_view, 8> names = {"R0", "R90", "R180", "R270", "MX", "MX90", "MX180", "MX270"};
    return names[static_cast<uint8_t>(o) & 7];
}

constexpr bool is_mirrored(Orientation o) { return static_cast<uint8_t>(o) >= 4; }

// Image of a point under the orientation alone (no translation).
constexpr Vertex apply_orientation(Orientation o, Vertex p) {
    switch (o) {
        case Orientation::R0: return {p.x, p.y};
        case Orientation::R90: return {wrap_neg(p.y), p.x};
        case Orientation::R180: return {wrap_neg(p.x), wrap_neg(p.y)};
        case Orientation::R270: return {p.y, wrap_neg(p.x)};
        case Orientation::MX: return {p.x, wrap_neg(p.y)};
        case Orientation::MX90: return {p.y, p.x};
        case Orientation::MX180: return {wrap_neg(p.x), p.y};
        case Orientation::MX270: return {wrap_neg(p.y), wrap_neg(p.x)};
    }
    return p;
}

// The orientation equal to applying b first and then a. It is found by
// mapping the two unit vectors through b and then a and identifying the
// orientation with those images; the eight orientations form a group, so
// exactly one matches.
constexpr Orientation compose(Orientation a, Orientation b) {
    const Vertex ex = apply_orientation(a, apply_orientation(b, Vertex{1, 0}));
    const Vertex ey = apply_orientation(a, apply_orientation(b, Vertex{0, 1}));
    for (Orientation o : kAllOrientations) {
        if (apply_orientation(o, Vertex{1, 0}) == ex && apply_orientation(o, Vertex{0, 1}) == ey) return o;
    }
    return Orientation::R0;  // unreachable: the images always match one orientation
}

}  // namespace qel::geo
