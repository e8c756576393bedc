#pragma once
// Which edge of an anchor a new object goes against. Left and right move
// along x, top and bottom along y.
#include <cstdint>

#include "geo/proximity.hpp"

namespace qel::placement {

enum class Side : uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

constexpr bool along_x(Side s) { return s == Side::Left || s == Side::Right; }

// The direction that moves an object placed on `side` back towards its
// anchor: from the left it moves right, from the top it moves down.
constexpr geo::Direction towards_anchor(Side s) {
    switch (s) {
        case Side::Left: return geo::Direction::PosX;
        case Side::Right: return geo::Direction::NegX;
        case Side::Top: return geo::Direction::NegY;
        case Side::Bottom: return geo::Direction::PosY;
    }
    return geo::Direction::PosX;
}

}  // namespace qel::placement
