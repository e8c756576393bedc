// Relative instance placement against cells rebuilt by the library: a row
// of cells slid onto each other's padded keep-out.
#include <gtest/gtest.h>

#include "edit/checked_insertion.hpp"
#include "placement/relative_placement.hpp"

using namespace qel;
using geo::AABB;
using geo::Rectangle;
using geo::Shape;
using ids::LayerId;
using library::Cell;
using placement::Align;
using placement::Anchor;
using placement::GapKind;
using placement::Placement;
using placement::Side;

namespace {

const LayerId A{1, 0};

Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }

// Each pair of neighbouring shapes ends exactly the spacing apart.
TEST(RelativePlacement, RowOfCellsAtTheMinimumSpacing) {
    tech::Technology t;
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_spacing_intra("S", A, 15)).has_value());
    library::Library lib = library::Library::with_technology("L", t);
    const ids::CellId unit = lib.create_cell("unit");
    ASSERT_TRUE(edit::add_shape_to_cell_unchecked(lib, unit, 1, 0, R(0, 0, 10, 10)));
    edit::rebuild_cache_for_cell(lib, unit);
    // Rule 15 around the 10-wide box: keep-out (-15,-15)-(25,25).
    EXPECT_EQ(lib.get_cell(unit)->cell_boundary().aabb(), (AABB{{-15, -15}, {25, 25}}));

    // A standalone cell outside the library; the placements only add instances to it.
    Cell row("row");
    geo::Translate last{};
    // The anchor box ends at x -15 and the unit's keep-out begins at -15, so with gap 0 the first
    // instance lands at translate 0, which is why `last` can stay at its default.
    ASSERT_TRUE(placement::place_instance(
                    row, lib, unit, "u0",
                    Placement{Anchor::from_box({{-100, -15}, {-15, 25}}), GapKind::FromAabb, 0, Align::Start, Side::Right})
                    .value_or(std::nullopt));
    for (int i = 1; i < 4; ++i) {
        // Each next unit is anchored on the previous instance and spaced by the DRC rule instead
        // of a fixed gap.
        const Placement p{*Anchor::from_instance(*lib.get_cell(unit), last), GapKind::FromDrc, 0, Align::Center,
                          Side::Right};
        std::optional<library::Instance> inst = placement::place_instance(row, lib, unit, "u", p).value_or(std::nullopt);
        ASSERT_TRUE(inst);
        // Box width 10 plus spacing 15 gives a step of 25 between translates.
        EXPECT_EQ(inst->translate.x - last.x, 25);  // 10 wide, 15 apart
        last = inst->translate;
    }
    EXPECT_EQ(row.instances().size(), 4u);
}

}  // namespace
