/*
 * Checks the library's hierarchy queries: cell ordering, top cells, hierarchy bounding boxes and
 * cycle search. Each test builds a small Library by creating cells and linking them through place,
 * then compares the results with hand-traced values. The graphs include a cyclic one and a
 * 200000-level chain that must be handled without deep recursion.
 */
#include <gtest/gtest.h>

#include <vector>

#include "library/hierarchy.hpp"
#include "library/library.hpp"

using namespace qel::library;
using qel::geo::AABB;
using qel::geo::Orientation;
using qel::geo::Rectangle;
using qel::geo::Translate;
using qel::ids::CellId;
using qel::ids::LayerId;

namespace {

// Adds an instance named "i" of child to parent at t, passing the library so add_instance can
// check the child identifier against it.
void place(Library& lib, CellId parent, CellId child, Translate t) {
    lib.get_cell(parent)->add_instance(Instance{"i", child, t}, lib);
}

TEST(Hierarchy, OrderTopsAndBoxes) {
    Library lib("L");
    const CellId top = lib.create_cell("top"), leaf = lib.create_cell("leaf"), mid = lib.create_cell("mid");
    const CellId lone = lib.create_cell("lone");
    lib.get_cell(leaf)->add_shape_unchecked(LayerId(1), Rectangle({0, 0}, {10, 20}));
    place(lib, mid, leaf, {100, 0, Orientation::R90});  // (80,0)-(100,10)
    place(lib, top, mid, {0, 1000, Orientation::R0});
    place(lib, top, leaf, {-5, -5, Orientation::R0});
    lib.get_cell(top)->add_shape_unchecked(LayerId(2), Rectangle({0, 0}, {1, 1}));

    EXPECT_EQ(cells_in_order(lib), (std::vector<CellId>{top, leaf, mid, lone}));
    EXPECT_EQ(top_cells(lib), (std::vector<CellId>{top, lone}));
    EXPECT_EQ(hierarchy_box(lib, mid), (AABB{{80, 0}, {100, 10}}));
    // Top's box unites mid at (0, 1000), which is (80, 1000)-(100, 1010), leaf at (-5, -5), which
    // is (-5, -5)-(5, 15), and top's own (0, 0)-(1, 1).
    EXPECT_EQ(hierarchy_box(lib, top), (AABB{{-5, -5}, {100, 1010}}));
    // lone has no geometry, so its box exists but is empty, while an unknown identifier gives no
    // box at all.
    EXPECT_TRUE(hierarchy_box(lib, lone)->is_empty());
    EXPECT_FALSE(hierarchy_box(lib, CellId::Id(99)).has_value());
    EXPECT_FALSE(find_cycle(lib).has_value());
}

TEST(Hierarchy, CyclesAreFoundWithTheirPath) {
    Library lib("L");
    const CellId a = lib.create_cell("a"), b = lib.create_cell("b"), c = lib.create_cell("c");
    const CellId self = lib.create_cell("self");
    place(lib, a, b, {});
    place(lib, b, c, {});
    EXPECT_FALSE(find_cycle(lib, a).has_value());
    place(lib, c, b, {});
    // The reported path starts and ends at the repeated cell, so a self-instance gives {self,
    // self}.
    EXPECT_EQ(find_cycle(lib, a), (std::vector<CellId>{b, c, b}));
    EXPECT_FALSE(find_cycle(lib, self).has_value());
    place(lib, self, self, {});
    EXPECT_EQ(find_cycle(lib, self), (std::vector<CellId>{self, self}));
    // Neither b nor c is a top cell; self instantiates itself, so neither is it.
    EXPECT_EQ(top_cells(lib), (std::vector<CellId>{a}));
    // Boxes ignore the closing instance instead of looping.
    lib.get_cell(c)->add_shape_unchecked(LayerId(1), Rectangle({0, 0}, {5, 5}));
    EXPECT_EQ(hierarchy_box(lib, a), (AABB{{0, 0}, {5, 5}}));
}

TEST(Hierarchy, DeepChainsDoNotRecurse) {
    Library lib("L");
    CellId below = lib.create_cell("c0");
    lib.get_cell(below)->add_shape_unchecked(LayerId(1), Rectangle({0, 0}, {1, 1}));
    for (int k = 1; k < 200000; ++k) {
        const CellId up = lib.create_cell("c" + std::to_string(k));
        place(lib, up, below, {1, 0, Orientation::R0});
        below = up;
    }
    EXPECT_FALSE(find_cycle(lib).has_value());
    // Each of the 199999 placements shifts by 1, so c0's unit square ends at x 199999.
    EXPECT_EQ(hierarchy_box(lib, below), (AABB{{199999, 0}, {200000, 1}}));
    EXPECT_EQ(top_cells(lib), (std::vector<CellId>{below}));
}

}  // namespace
