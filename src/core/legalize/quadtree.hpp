#pragma once
// Tiling a target polygon with grid-aligned blocks from a quadtree whose
// smallest cell is the step (a power-of-two multiple of the grid).
//
// The root is a square whose lower-left corner is the target box's lower-
// left corner snapped down to the grid and whose side is the step times a
// power of two, large enough to reach the far sides of the target's box from
// that corner. Cells are visited depth-first from a stack; a split pushes
// the children lower-left, lower-right, upper-left, upper-right, so the
// upper-right child comes out first; blocks are emitted in visiting order.
//
// Inward: a cell the target covers is emitted whole; a finest cell that it
// does not cover contributes the half-square triangles it covers. The union
// of the blocks lies inside the target.
// Outward: a cell the target covers is emitted whole; a cell sharing no
// area with it is dropped; a finest cell it crosses becomes the half-square
// holding the target's part of it, or the whole square. The union of the
// blocks covers the target.
//
// A tiling that would hold more than kBlockSafetyLimit blocks (a large
// target at a fine step) is refused: the traversal stops there, writes
// "[legalize] block count {count} exceeds safety limit, refusing to tile"
// through util::warn and returns no blocks.
//
// Cells far from the outline are decided from one containment test (see
// PreparedTarget::side_of_cell), so the cost follows the outline's length in
// cells, not the box's area.
#include <cstdint>
#include <optional>

#include "legalize/blocks.hpp"
#include "legalize/prepared_target.hpp"

namespace qel::legalize {

struct RootCell {
    double x = 0, y = 0, side = 0;
};
// None when the target's box is empty.
std::optional<RootCell> root_cell(const geo::AABB& box, uint32_t step, uint32_t grid);

Blocks quadtree_subdivide(const PreparedTarget& target, uint32_t step, uint32_t grid);
Blocks quadtree_subdivide_outer(const PreparedTarget& target, uint32_t step, uint32_t grid);
Blocks quadtree_subdivide(const PolygonF64& target, uint32_t step, uint32_t grid);
Blocks quadtree_subdivide_outer(const PolygonF64& target, uint32_t step, uint32_t grid);

// The half-square triangles of the cell (x, y, s) that the target covers
// and that share no area with the obstacle, from the diagonal pair (T1, T2)
// or (T3, T4) that has more of them (T1, T2 on a tie), in table order.
Blocks pick_axis_aligned_pair(const PreparedTarget& target, const PolygonF64& obstacle, double x, double y, double s);

}  // namespace qel::legalize
