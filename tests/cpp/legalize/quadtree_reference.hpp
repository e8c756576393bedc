#pragma once
// The tiling as a plain procedure: every cell of the target's box is asked
// the kernel's own coverage and overlap questions (PreparedPolygon,
// polygon_covers_prepared_slice, polygons_overlap_f64) over the whole
// target, with no shortcut. The indexed tiling must give the same blocks in
// the same order.
#include <vector>

#include "geo/boolean_f64.hpp"
#include "geo/coverage.hpp"
#include "geo/prepared_polygon.hpp"
#include "legalize/quadtree.hpp"

namespace qel::legalize::oracle {

inline Blocks reference_subdivide(const geo::PolygonF64& target, uint32_t step, uint32_t grid, bool outward) {
    Blocks out;
    const geo::AABB box = target.aabb();
    const auto root = root_cell(box, step, grid);
    if (!root) return out;
    const geo::PreparedPolygon prep(target);
    struct C { double x, y, s; };
    std::vector<C> stack{{root->x, root->y, root->side}};
    while (!stack.empty()) {
        const C c = stack.back();
        stack.pop_back();
        if (!(std::floor(c.x) <= box.max.x && std::ceil(c.x + c.s) >= box.min.x && std::floor(c.y) <= box.max.y &&
              std::ceil(c.y + c.s) >= box.min.y))
            continue;
        const auto sq = square_points(c.x, c.y, c.s);
        if (geo::polygon_covers_prepared_slice(prep, sq)) {
            out.push_back(square_block(c.x, c.y, c.s));
            continue;
        }
        if (outward && !geo::polygons_overlap_f64(square_block(c.x, c.y, c.s), target)) continue;
        if (c.s > step + 1e-9) {
            const double h = c.s / 2;
            stack.push_back({c.x, c.y, h});
            stack.push_back({c.x + h, c.y, h});
            stack.push_back({c.x, c.y + h, h});
            stack.push_back({c.x + h, c.y + h, h});
            continue;
        }
        const auto t = make_leaf_triangles(c.x, c.y, c.s);
        if (!outward) {
            for (const auto& tri : t)
                if (geo::polygon_covers_prepared_slice(prep, tri.vertices())) out.push_back(tri);
            continue;
        }
        bool o[4];
        for (int i = 0; i < 4; ++i) o[i] = geo::polygons_overlap_f64(t[i], target);
        if (!o[1]) out.push_back(t[0]);
        else if (o[0]) out.push_back(!o[3] ? t[2] : !o[2] ? t[3] : square_block(c.x, c.y, c.s));
        else out.push_back(t[1]);
    }
    return out;
}

}  // namespace qel::legalize::oracle
