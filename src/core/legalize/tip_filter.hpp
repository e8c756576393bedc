#pragma once
// Removing tips from an inward tiling: a triangle block is a tip when both
// of its legs (its axis-aligned edges) are exposed, i.e. no other block has
// an edge with the same end points. Edges are compared in grid units
// (coordinates divided by the grid and rounded half away from zero), so
// matching edges of neighbours meet whatever the float noise below half a
// grid unit; the keys are sorted, so matching edges sit side by side.
#include <cstdint>

#include "legalize/blocks.hpp"

namespace qel::legalize {

// Removes the tips in place: marked blocks are swap-removed scanning from
// the last block to the first (the last block moves into a removed one's
// place).
void filter_tip_triangles(Blocks& blocks, uint32_t grid);

}  // namespace qel::legalize
