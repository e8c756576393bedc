#pragma once
// The union of interior-disjoint tiles (grid squares, half-square triangles
// and the like) by edge cancellation: an edge two neighbours share runs in
// opposite directions in each and cancels, and what remains is the outline.
// Edges are cancelled per line (horizontal, vertical and the two diagonals;
// edges on any other line are outline as they stand) and linked into
// contours, outer contours counter-clockwise and holes clockwise. Where
// contours meet at a vertex they are kept apart (a contour is split where
// it passes a vertex twice), and collinear vertices are dropped.
//
// The general boolean engine does the same union but pays for every shared
// edge and, for its strictly simple output, for every pair of output
// vertices; on tens of thousands of touching tiles that takes minutes.
//
// Returns nothing when the tiles overlap (an edge covered twice in one
// direction): the caller then takes the general union.
#include <optional>
#include <span>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace qel::legalize {

std::optional<std::vector<geo::PolygonF64>> unite_disjoint_tiles(std::span<const geo::PolygonF64> tiles);

}  // namespace qel::legalize
