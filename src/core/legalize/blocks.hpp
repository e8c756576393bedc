#pragma once
// Blocks: the tiles of the legalizer. A block is a counter-clockwise
// PolygonF64 (Unclassified) of 4 vertices, a grid-aligned square listed
// lower-left, lower-right, upper-right, upper-left, or of 3 vertices, a
// right triangle that is half of such a square.
#include <array>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace qel::legalize {

using geo::PolygonF64;
using geo::Vector2;
using Blocks = std::vector<PolygonF64>;

// The most blocks the legalizer holds: a runaway tiling or refinement stops
// (with a line through util::warn) rather than growing without bound. At
// about 200 bytes a block this keeps the block lists near 100 MB.
inline constexpr size_t kBlockSafetyLimit = 500000;

inline std::array<Vector2, 4> square_points(double x, double y, double s) {
    return {Vector2{x, y}, Vector2{x + s, y}, Vector2{x + s, y + s}, Vector2{x, y + s}};
}

inline PolygonF64 square_block(double x, double y, double s) {
    const auto p = square_points(x, y, s);
    return PolygonF64({p.begin(), p.end()}, geo::PolygonKind::Unclassified);
}

// The four half-square triangles of the square (x, y, s), in this order:
//   T1 LL, LR, UR (below the diagonal LL-UR)   T2 UR, UL, LL (above it)
//   T3 LR, UR, UL (above the diagonal LR-UL)   T4 LL, LR, UL (below it)
using LeafTriangle = std::array<Vector2, 3>;
std::array<LeafTriangle, 4> leaf_triangle_points(double x, double y, double s);
std::array<PolygonF64, 4> make_leaf_triangles(double x, double y, double s);
PolygonF64 triangle_block(const LeafTriangle& t);

}  // namespace qel::legalize
