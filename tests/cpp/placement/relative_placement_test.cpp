// Relative placement of shapes and instances against anchors.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "cache/interaction_cache.hpp"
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

const LayerId A{1, 0}, B{2, 0};

Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }

AABB placed_box(const Placement& p, const AABB& child) { return child.transform(p.place_aabb(child)); }

TEST(RelativePlacement, BoxArithmetic) {
    struct Case {
        Side side;
        Align align;
        AABB want;
    };
    const Case cases[] = {
        {Side::Right, Align::Center, {{105, 20}, {125, 30}}},
        {Side::Left, Align::Start, {{-25, 0}, {-5, 10}}},
        {Side::Top, Align::End, {{80, 55}, {100, 65}}},
        {Side::Bottom, Align::Center, {{40, -15}, {60, -5}}},
    };
    for (const Case& c : cases) {
        const Placement p{Anchor::from_box({{0, 0}, {100, 50}}), GapKind::FromAabb, 5, c.align, c.side};
        EXPECT_EQ(placed_box(p, {{7, 3}, {27, 13}}), c.want);  // the child's own offset does not matter
    }
    // Centring with an odd difference truncates; huge gaps saturate.
    const Placement odd{Anchor::from_box({{0, 0}, {10, 11}}), GapKind::FromAabb, 0, Align::Center, Side::Right};
    EXPECT_EQ(placed_box(odd, {{0, 0}, {5, 4}}).min.y, 3);
    const Placement huge{Anchor::from_box({{0, 0}, {10, 10}}), GapKind::FromAabb, INT32_MAX, Align::Start, Side::Right};
    EXPECT_EQ(huge.place_aabb({{0, 0}, {5, 5}}).x, INT32_MAX);
    const Placement far_left{Anchor::from_box({{INT32_MIN + 3, 0}, {0, 10}}), GapKind::FromAabb, 100, Align::Start,
                             Side::Left};
    EXPECT_EQ(far_left.place_aabb({{0, 0}, {5, 5}}).x, INT32_MIN);
}

// A cell whose layer A keeps 20 from (100,0)-(200,100) on layer B.
Cell spaced_cell() {
    tech::Technology t;
    EXPECT_TRUE(t.add_rule(rules::DRCRule::min_spacing_inter("S", A, B, 20)).has_value());
    Cell c("c");
    c.ensure_layer(A);
    c.add_shape_unchecked(B, R(100, 0, 200, 100));
    cache::rebuild_interaction_cache(c, t);
    return c;
}

TEST(RelativePlacement, DrcGapSlidesOntoTheKeepOut) {
    Cell c = spaced_cell();
    // Left of an anchor 300 to the left of the obstacle: nothing to slide to.
    const Placement free{Anchor::from_box({{-400, 0}, {-300, 100}}), GapKind::FromDrc, 0, Align::Start, Side::Right};
    std::optional<Shape> s = placement::place_shape(c, A, R(0, 0, 10, 10), free);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->aabb(), (AABB{{-300, 0}, {-290, 10}}));

    // Right of an anchor box that reaches past the obstacle, 100 away: the
    // start (400) is 180 from the keep-out (up to 220), so it slides 80
    // back towards the anchor and stops 100 short of the keep-out.
    const uint64_t v = c.version();
    s = placement::place_shape(c, A, R(0, 0, 10, 10),
                               Placement{Anchor::from_box({{0, 0}, {300, 100}}), GapKind::FromDrc, 100, Align::Start,
                                         Side::Right});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->aabb(), (AABB{{320, 0}, {330, 10}}));
    EXPECT_EQ(c.version(), v + 1);

    // Starting inside the forbidden region: refused, nothing added.
    const Placement inside{Anchor::from_box({{100, 0}, {200, 100}}), GapKind::FromDrc, 0, Align::Start, Side::Left};
    EXPECT_FALSE(placement::place_shape(c, A, R(0, 0, 10, 10), inside));
    EXPECT_EQ(c.version(), v + 1);
}

TEST(RelativePlacement, InstanceOfAnEmptyChildIsRefused) {
    library::Library lib("L");
    const ids::CellId child = lib.create_cell("child");
    Cell parent("p");
    const Placement p{Anchor::from_box({{0, 0}, {10, 10}}), GapKind::FromAabb, 0, Align::Center, Side::Right};
    EXPECT_FALSE(placement::place_instance(parent, lib, child, "i", p));
    EXPECT_FALSE(placement::place_instance(parent, lib, ids::CellId::Id(99), "i", p));
    EXPECT_TRUE(parent.instances().empty());
    EXPECT_EQ(parent.version(), 0u);
}

}  // namespace
