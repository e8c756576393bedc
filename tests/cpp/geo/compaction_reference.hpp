/*
 * Unites each cluster of non-path shapes with overlapping boxes by a quadratic scan, giving the
 * expected shapes and order. A shape overlapping an earlier one is pulled out with that shape,
 * then every remaining shape touching the growing cluster box joins until none does. Union
 * contours and polygons with fewer than three vertices go to a side list appended at the end, so
 * they are never clustered again. Paths are never touched.
 */
#pragma once
// The plain, quadratic compaction procedure, kept as the yardstick for the
// indexed Boundary::compact (same shapes, same order). Shared by the tests
// and the benchmark.
#include <vector>

#include "geo/boolean.hpp"
#include "geo/shape.hpp"

namespace qel::geo::reference {

inline Shape swap_remove(std::vector<Shape>& v, size_t j) {
    Shape s = std::move(v[j]);
    // Moving the last shape into slot j makes removal constant-time but reorders the list, which
    // is why h tracks the lowest disturbed slot.
    if (j + 1 != v.size()) v[j] = std::move(v.back());
    v.pop_back();
    return s;
}

// Returns the compacted list (the box is the union of its boxes).
inline std::vector<Shape> compact(std::vector<Shape> shapes) {
    std::vector<Shape> set_aside;
    size_t i = 0;
    while (i < shapes.size()) {
        size_t h = SIZE_MAX;
        if (!shapes[i].is_path() && i > 0) {
            const AABB bi = shapes[i].aabb();
            for (size_t k = 0; k < i; ++k)
                if (!shapes[k].is_path() && shapes[k].aabb().overlaps(bi)) {
                    h = k;
                    break;
                }
        }
        if (h == SIZE_MAX) {
            ++i;
            continue;
        }
        std::vector<Shape> members;
        // Removing i before h keeps h valid: h < i, and only slots at or above a removed index
        // change.
        members.push_back(swap_remove(shapes, i));
        members.push_back(swap_remove(shapes, h));
        AABB cbox = AABB::unite(members[0].aabb(), members[1].aabb());
        for (bool added = true; added;) {
            added = false;
            size_t j = 0;
            while (j < shapes.size()) {
                // j stays put after a removal because the former last shape now sits at j.
                if (!shapes[j].is_path() && shapes[j].aabb().overlaps(cbox)) {
                    members.push_back(swap_remove(shapes, j));
                    cbox = AABB::unite(cbox, members.back().aabb());
                    h = std::min(h, j);
                    added = true;
                } else {
                    ++j;
                }
            }
        }
        std::vector<std::vector<Vertex>> contours;
        std::vector<Polygon> degenerate;
        for (const Shape& m : members) {
            Polygon p = m.to_polygon();
            if (p.vertices().size() >= 3)
                contours.push_back(p.vertices());
            else
                degenerate.push_back(std::move(p));
        }
        for (Polygon& u : run_int(std::move(contours), {}, BoolOp::UnionSubject)) set_aside.emplace_back(std::move(u));
        for (Polygon& d : degenerate) set_aside.emplace_back(std::move(d));
        // Resume at the lowest changed slot, since slots below it were already checked against
        // everything before them.
        i = h;
    }
    for (Shape& s : set_aside) shapes.push_back(std::move(s));
    return shapes;
}

}  // namespace qel::geo::reference
