#pragma once
// An axis-aligned rectangle. The corners are stored as given; the box is
// (lower_left, upper_right), so corners in the wrong order make an empty box.
// All geometric use reads aabb().
#include "geo/aabb.hpp"

namespace qel::geo {

class Polygon;

struct Rectangle {
    Vertex lower_left;
    Vertex upper_right;

    constexpr Rectangle() = default;
    constexpr Rectangle(Vertex p1, Vertex p2) : lower_left(p1), upper_right(p2) {}

    // The box is exactly the two corners, so it is derived rather than
    // stored: a stored rectangle stays at 16 bytes.
    constexpr AABB aabb() const { return {lower_left, upper_right}; }

    // The four corners of aabb(), counter-clockwise for a proper box.
    Polygon to_polygon() const;
};

}  // namespace qel::geo
