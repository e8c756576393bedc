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

AABB placed_box(const Placement& p, const AABB& child) { return child.transform(p.place_aabb(child).value()); }

// A refused position is an empty result; a request that cannot be carried
// out is an error, which these tests do not expect.
template <class T>
std::optional<T> placed(placement::Placed<T> r) {
    EXPECT_TRUE(r.has_value()) << r.error().message;
    return r.value_or(std::nullopt);
}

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
    // Centring with an odd difference truncates.
    const Placement odd{Anchor::from_box({{0, 0}, {10, 11}}), GapKind::FromAabb, 0, Align::Center, Side::Right};
    EXPECT_EQ(placed_box(odd, {{0, 0}, {5, 4}}).min.y, 3);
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
    std::optional<Shape> s = placed(placement::place_shape(c, A, R(0, 0, 10, 10), free));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->aabb(), (AABB{{-300, 0}, {-290, 10}}));

    // Right of an anchor box that reaches past the obstacle, 100 away: the
    // start (400) is 180 from the keep-out (up to 220), so it slides 80
    // back towards the anchor and stops 100 short of the keep-out.
    const uint64_t v = c.version();
    s = placed(placement::place_shape(c, A, R(0, 0, 10, 10),
                                      Placement{Anchor::from_box({{0, 0}, {300, 100}}), GapKind::FromDrc, 100,
                                                Align::Start, Side::Right}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->aabb(), (AABB{{320, 0}, {330, 10}}));
    EXPECT_EQ(c.version(), v + 1);

    // Starting inside the forbidden region: refused, nothing added.
    const Placement inside{Anchor::from_box({{100, 0}, {200, 100}}), GapKind::FromDrc, 0, Align::Start, Side::Left};
    EXPECT_FALSE(placed(placement::place_shape(c, A, R(0, 0, 10, 10), inside)));
    EXPECT_EQ(c.version(), v + 1);
}

TEST(RelativePlacement, InstanceOfAnEmptyChildIsRefused) {
    library::Library lib("L");
    const ids::CellId child = lib.create_cell("child");
    Cell parent("p");
    const Placement p{Anchor::from_box({{0, 0}, {10, 10}}), GapKind::FromAabb, 0, Align::Center, Side::Right};
    EXPECT_FALSE(placed(placement::place_instance(parent, lib, child, "i", p)));
    EXPECT_FALSE(placed(placement::place_instance(parent, lib, ids::CellId::Id(99), "i", p)));
    EXPECT_TRUE(parent.instances().empty());
    EXPECT_EQ(parent.version(), 0u);
}

}  // namespace

namespace {

using placement::PlacementError;

// Requests whose result would leave the 32-bit coordinates, or whose gap
// carries the object past the anchor's far side, are errors: never a
// clamped or wrapped position.
TEST(RelativePlacement, OutOfRangeRequestsAreErrors) {
    struct Case {
        const char* what;
        AABB anchor;
        int32_t gap;
        Side side;
        AABB child;
        PlacementError::Kind kind;
    };
    const AABB small{{0, 0}, {100, 100}};
    const Case cases[] = {
        {"right of an anchor ending at the limit", {{INT32_MAX - 100, 0}, {INT32_MAX, 100}}, 0, Side::Right, small,
         PlacementError::Kind::OutOfRange},
        {"a huge gap", {{0, 0}, {10, 10}}, INT32_MAX, Side::Right, small, PlacementError::Kind::OutOfRange},
        {"left past the low limit", {{INT32_MIN + 3, 0}, {0, 10}}, 100, Side::Left, small,
         PlacementError::Kind::OutOfRange},
        {"top past the limit", {{0, INT32_MAX - 5}, {10, INT32_MAX}}, 1, Side::Top, small,
         PlacementError::Kind::OutOfRange},
        {"a gap carrying it past the far side", {{0, 0}, {100, 100}}, INT32_MIN, Side::Right, small,
         PlacementError::Kind::BadArgument},
        {"one unit past the far side", {{0, 0}, {100, 100}}, -101, Side::Bottom, small,
         PlacementError::Kind::BadArgument},
        // A child box far from its origin needs an offset beyond the range.
        {"an offset beyond the range", {{0, 0}, {10, 10}}, 0, Side::Right, {{INT32_MIN, 0}, {INT32_MIN + 5, 5}},
         PlacementError::Kind::OutOfRange},
    };
    for (const Case& c : cases) {
        const Placement p{Anchor::from_box(c.anchor), GapKind::FromAabb, c.gap, Align::Start, c.side};
        const auto t = p.place_aabb(c.child);
        ASSERT_FALSE(t.has_value()) << c.what;
        EXPECT_EQ(t.error().kind, c.kind) << c.what << ": " << t.error().message;
    }
    // At the limits exactly, and a negative gap that overlaps the anchor
    // without passing its far side, are fine.
    const Placement edge{Anchor::from_box({{0, 0}, {10, 10}}), GapKind::FromAabb, INT32_MAX - 110, Align::Start,
                         Side::Right};
    EXPECT_EQ(placed_box(edge, small).max.x, INT32_MAX);
    const Placement overlap{Anchor::from_box(small), GapKind::FromAabb, -100, Align::Start, Side::Right};
    EXPECT_EQ(placed_box(overlap, {{0, 0}, {5, 5}}).min.x, 0);
    // The message names the span.
    const Placement huge{Anchor::from_box({{0, 0}, {10, 10}}), GapKind::FromAabb, INT32_MAX, Align::Start, Side::Right};
    EXPECT_EQ(huge.place_aabb({{0, 0}, {5, 5}}).error().message,
              "the placed box would span x = 2147483657..2147483662, outside the 32-bit coordinates "
              "(-2147483648..2147483647)");
}

// An instance anchor whose placed master would wrap, and an instance
// placed beyond the range, are errors; nothing is added.
TEST(RelativePlacement, InstancesOutOfRangeAreErrors) {
    library::Library lib("L");
    const ids::CellId child = lib.create_cell("child");
    library::Cell* master = lib.get_cell(child);
    master->add_shape_unchecked(A, R(0, 0, 100, 100));
    master->add_to_cell_boundary(R(0, 0, 100, 100));
    const auto wrapped = Anchor::from_instance(*master, {INT32_MAX, INT32_MAX, geo::Orientation::R90});
    ASSERT_FALSE(wrapped.has_value());
    EXPECT_EQ(wrapped.error().kind, PlacementError::Kind::OutOfRange);
    const auto fine = Anchor::from_instance(*master, {INT32_MAX - 100, 0, geo::Orientation::R0});
    ASSERT_TRUE(fine.has_value());
    EXPECT_EQ(fine->aabb, (AABB{{INT32_MAX - 100, 0}, {INT32_MAX, 100}}));

    Cell parent("p");
    for (const GapKind kind : {GapKind::FromAabb, GapKind::FromDrc}) {
        const auto r = placement::place_instance(parent, lib, child, "i",
                                                 Placement{*fine, kind, 0, Align::Center, Side::Right});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, PlacementError::Kind::OutOfRange);
    }
    EXPECT_TRUE(parent.instances().empty());
}

}  // namespace
