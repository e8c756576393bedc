/*
 * Tiles a target with grid-aligned squares and half-square triangles by walking a quadtree from a
 * stack of cells. traverse does the steps both variants share: it sizes the root with root_cell,
 * drops cells outside the target's box or wholly outside the target, emits covered cells whole,
 * and hands every other cell to a per-variant lambda that either pushes four children or emits
 * triangles. The PolygonF64 overloads prepare the target for one call. pick_axis_aligned_pair
 * picks triangles of a single cell against an obstacle.
 */
#include "legalize/quadtree.hpp"

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "geo/boolean_f64.hpp"
#include "util/interruption.hpp"
#include "util/saturate.hpp"
#include "util/warning_sink.hpp"

namespace qel::legalize {
namespace {

// Tolerance for comparing a halved side with the step, so that float error does not split a finest
// cell once more.
constexpr double kSizeEps = 1e-9;

struct Cell {
    double x, y, s;
};

// Rounds the cell's span outward (floor of its start, ceil of its end) before comparing, so a cell
// that only touches the box is still visited.
bool meets_box(const Cell& c, const geo::AABB& box) {
    return std::floor(c.x) <= box.max.x && std::ceil(c.x + c.s) >= box.min.x && std::floor(c.y) <= box.max.y &&
           std::ceil(c.y + c.s) >= box.min.y;
}

// Lower-left is pushed first and upper-right last, so the stack pops upper-right first.
void push_children(std::vector<Cell>& stack, const Cell& c) {
    const double h = c.s / 2;
    stack.push_back({c.x, c.y, h});
    stack.push_back({c.x + h, c.y, h});
    stack.push_back({c.x, c.y + h, h});
    stack.push_back({c.x + h, c.y + h, h});
}

// The traversal both variants share; `crossed` handles a cell the target
// neither covers nor misses entirely (it may push children).
template <class Crossed>
Blocks traverse(const PreparedTarget& target, uint32_t step, uint32_t grid, Crossed&& crossed) {
    Blocks out;
    const geo::AABB& box = target.box();
    const auto root = root_cell(box, step, grid);
    if (!root) return out;
    std::vector<Cell> stack{{root->x, root->y, root->side}};
    util::InterruptPoint point(64);
    while (!stack.empty()) {
        point.step();
        // Checked before each pop, so the traversal stops as soon as the output passes the limit;
        // nothing it has built so far is returned.
        if (out.size() > kBlockSafetyLimit) {
            util::warn(fmt::format("[legalize] block count {} exceeds safety limit, refusing to tile", out.size()));
            return {};
        }
        const Cell c = stack.back();
        stack.pop_back();
        if (!meets_box(c, box)) continue;
        const auto side = target.side_of_cell(c.x, c.y, c.s);
        if (side == PreparedTarget::Side::Outside) continue;
        const auto sq = square_points(c.x, c.y, c.s);
        // A Near cell still gets the exact coverage test before the variant splits it.
        if (side == PreparedTarget::Side::Inside || target.covers(sq)) {
            out.push_back(square_block(c.x, c.y, c.s));
            continue;
        }
        crossed(c, stack, out);
    }
    return out;
}

}  // namespace

std::optional<RootCell> root_cell(const geo::AABB& box, uint32_t step, uint32_t grid) {
    if (box.is_empty() || step == 0 || grid == 0) return std::nullopt;
    const double g = grid;
    // Snaps down even for negative coordinates: with grid 8 and min.x -3, floor(-0.375) is -1, so
    // x is -8.
    const double x = std::floor(box.min.x / g) * g;
    const double y = std::floor(box.min.y / g) * g;
    // Measured from the snapped corner, so that the root reaches the far
    // sides of the box even when snapping moved the corner down.
    const double extent = std::max(box.max.x - x, box.max.y - y);
    // Example: with step 4 and extent 20, k is 5, cells doubles to 8, and the side is 32. When k
    // is 0 or 1 the side is a single step.
    const uint64_t k = util::saturate_u32(std::ceil(extent / step));
    uint64_t cells = 1;
    while (cells < k) cells *= 2;
    return RootCell{x, y, static_cast<double>(step) * static_cast<double>(k <= 1 ? 1 : cells)};
}

Blocks quadtree_subdivide(const PreparedTarget& target, uint32_t step, uint32_t grid) {
    return traverse(target, step, grid, [&](const Cell& c, std::vector<Cell>& stack, Blocks& out) {
        // A finest cell can emit several overlapping triangles here. Merging later unites them per
        // cell.
        if (c.s > step + kSizeEps) {
            push_children(stack, c);
            return;
        }
        for (const auto& t : leaf_triangle_points(c.x, c.y, c.s))
            if (target.covers(t)) out.push_back(triangle_block(t));
    });
}

Blocks quadtree_subdivide_outer(const PreparedTarget& target, uint32_t step, uint32_t grid) {
    return traverse(target, step, grid, [&](const Cell& c, std::vector<Cell>& stack, Blocks& out) {
        // Runs at every level, so a crossed cell sharing no area with the target is dropped before
        // it is split.
        if (!target.overlaps(square_points(c.x, c.y, c.s))) return;
        if (c.s > step + kSizeEps) {
            push_children(stack, c);
            return;
        }
        const auto t = leaf_triangle_points(c.x, c.y, c.s);
        bool o[4];
        for (int i = 0; i < 4; ++i) o[i] = target.overlaps(t[i]);
        // A half-square when the target lies wholly in it, else the square.
        if (!o[1])
            out.push_back(triangle_block(t[0]));
        else if (o[0]) {
            // When t[0] and t[1] both overlap the target, the t[2]/t[3] pair decides. The whole
            // square is emitted only when all four triangles overlap.
            if (!o[3])
                out.push_back(triangle_block(t[2]));
            else if (!o[2])
                out.push_back(triangle_block(t[3]));
            else
                out.push_back(square_block(c.x, c.y, c.s));
        } else
            out.push_back(triangle_block(t[1]));
    });
}

// Each call prepares the target anew. Repeated calls on one target should therefore use the
// PreparedTarget overloads.
Blocks quadtree_subdivide(const PolygonF64& target, uint32_t step, uint32_t grid) {
    return quadtree_subdivide(PreparedTarget(target), step, grid);
}

Blocks quadtree_subdivide_outer(const PolygonF64& target, uint32_t step, uint32_t grid) {
    return quadtree_subdivide_outer(PreparedTarget(target), step, grid);
}

Blocks pick_axis_aligned_pair(const PreparedTarget& target, const PolygonF64& obstacle, double x, double y, double s) {
    const auto t = leaf_triangle_points(x, y, s);
    bool usable[4];
    for (int i = 0; i < 4; ++i)
        usable[i] = target.covers(t[i]) && !geo::polygons_overlap_f64(triangle_block(t[i]), obstacle);
    // Ties keep the first pair: with usable {1,0,1,0}, both sums are 1, base stays 0, and only T1
    // is returned.
    const int first = usable[0] + usable[1], second = usable[2] + usable[3];
    const int base = second > first ? 2 : 0;
    Blocks out;
    for (int i = base; i < base + 2; ++i)
        if (usable[i]) out.push_back(triangle_block(t[i]));
    return out;
}

}  // namespace qel::legalize
