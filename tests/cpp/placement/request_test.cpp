// What a script's placement request means: the default gaps, the sized
// rectangle, the enclosure's outer rectangle, the travel direction, and
// the travel a script reads.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "cache/interaction_cache.hpp"
#include "placement/legality.hpp"
#include "placement/request.hpp"

using namespace qel;
using geo::Direction;
using ids::LayerId;
using placement::GapKind;
using placement::PlacementError;

namespace {

// Layer ids for the tests of this file.
const LayerId A{1, 0}, B{2, 0};

TEST(PlacementRequest, DefaultGaps) {
    tech::Technology t;
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_spacing_inter("S", A, B, 25)).has_value());
    // The threshold 3000000000 exceeds the largest int32 (2147483647), so the default gap for A to
    // A saturates at INT32_MAX.
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_spacing_intra("H", A, 3000000000u)).has_value());
    // A spacing rule between the layers gives an AABB-relative gap equal to the rule value, here
    // 25.
    const auto gap = placement::default_shape_gap(&t, A, B);
    ASSERT_TRUE(gap.has_value());
    EXPECT_EQ(gap->kind, GapKind::FromAabb);
    EXPECT_EQ(gap->g, 25);
    EXPECT_EQ(placement::default_shape_gap(&t, A, A)->g, INT32_MAX);  // a rule beyond i32 saturates

    // A null technology is a NoTechnology error telling the caller to pass an explicit gap.
    const auto none = placement::default_shape_gap(nullptr, A, B);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, PlacementError::Kind::NoTechnology);
    EXPECT_EQ(none.error().message,
              "gap=None requires a Technology attached to the cell; pass an explicit gap or attach a tech");
    // No spacing rule names B with B, so the error names both layers in their debug form.
    const auto norule = placement::default_shape_gap(&t, B, B);
    ASSERT_FALSE(norule.has_value());
    EXPECT_EQ(norule.error().message,
              "no MinSpacing rule found for layers LayerId { layer: 2, datatype: 0 } / LayerId { layer: 2, datatype: "
              "0 }; pass an explicit gap");

    // Instances default to a DRC-relative gap of zero.
    EXPECT_EQ(placement::default_instance_gap().kind, GapKind::FromDrc);
    EXPECT_EQ(placement::default_instance_gap().g, 0);
}

TEST(PlacementRequest, SizedRectangleAndEnclosureRing) {
    // A zero height is accepted; a negative width or an INT32_MIN height is a BadArgument that is
    // not a range error.
    EXPECT_EQ(placement::sized_rectangle(20, 0)->aabb(), (geo::AABB{{0, 0}, {20, 0}}));
    for (const auto [w, h] : {std::pair{-1, 5}, std::pair{5, INT32_MIN}}) {
        const auto r = placement::sized_rectangle(w, h);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, PlacementError::Kind::BadArgument);
        EXPECT_FALSE(r.error().is_range());
    }

    // The ring grows the inner box by the enclosure on every side: x 0..10 becomes -5..15 and y
    // 0..20 becomes -5..25, vertices listed from the lower-left, counter-clockwise.
    const auto ring = placement::enclosure_ring({{0, 0}, {10, 20}}, 5);
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(ring->vertices(), (std::vector<geo::Vertex>{{-5, -5}, {15, -5}, {15, 25}, {-5, 25}}));
    // Right at the limits is fine; one past them is an error (it used to wrap
    // onto the other side of the plane).
    EXPECT_TRUE(placement::enclosure_ring({{INT32_MIN + 7, 0}, {INT32_MAX - 7, 0}}, 7).has_value());
    // INT32_MIN+6 less 7 is one below INT32_MIN, and INT32_MAX-6 plus 7 one above INT32_MAX, so
    // both are range errors.
    for (const geo::AABB& inner : {geo::AABB{{INT32_MIN + 6, 0}, {0, 0}}, geo::AABB{{0, 0}, {0, INT32_MAX - 6}}}) {
        const auto r = placement::enclosure_ring(inner, 7);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().is_range());
    }
    // With UINT32_MAX the span is reported exactly: 0-4294967295=-4294967295 and
    // 10+4294967295=4294967305, numbers beyond 32 bits.
    const auto big = placement::enclosure_ring({{0, 0}, {10, 10}}, UINT32_MAX);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().message,
              "argument 'enclosure': the outer rectangle would span x = -4294967295..4294967305, outside the 32-bit "
              "coordinates (-2147483648..2147483647)");
}

TEST(PlacementRequest, TravelDirection) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double dx, dy;
        Direction want;
    };
    // The larger magnitude picks the axis and ties go to X, so (2,-2) is PosX; the zero vector and
    // -0.0 both give PosX.
    const Case cases[] = {
        {1, 0, Direction::PosX},   {-1, 0.5, Direction::NegX}, {0, 0, Direction::PosX},
        {2, -2, Direction::PosX},  {0.5, 3, Direction::PosY},  {0, -1, Direction::NegY},
        {-0.0, 0, Direction::PosX},
    };
    for (const Case& c : cases) EXPECT_EQ(placement::travel_direction(c.dx, c.dy).value(), c.want) << c.dx << "," << c.dy;
    // Non-finite components are errors naming the argument; dx is checked first, so (inf,inf)
    // reports dx.
    for (const auto [dx, dy, text] : {std::tuple{nan, 0.0, "argument 'dx': a direction must be finite, got nan"},
                                      std::tuple{1.0, -inf, "argument 'dy': a direction must be finite, got -inf"},
                                      std::tuple{inf, inf, "argument 'dx': a direction must be finite, got inf"}}) {
        const auto r = placement::travel_direction(dx, dy);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, text);
    }
}

// A 10 x 10 footprint on A against B's (100,0)-(200,100), kept 20 away.
TEST(PlacementRequest, LegalTravel) {
    // The footprint must keep 20 from B's box, so the forbidden region for it spans x=80..220 and
    // y=-20..120.
    tech::Technology t;
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_spacing_inter("S", A, B, 20)).has_value());
    library::Cell c("c");
    c.ensure_layer(A);
    c.add_shape_unchecked(B, geo::Rectangle({100, 0}, {200, 100}));
    cache::rebuild_interaction_cache(c, t);
    const geo::Shape sq(geo::Rectangle({0, 0}, {10, 10}));
    const auto travel = [&](int x, int y, Direction d) {
        return placement::legal_travel(sq, {x, y, geo::Orientation::R0}, c, A, d);
    };
    // From x=40 the right side at 50 reaches 80 after 30; from (150,130) the bottom at 130 meets
    // the region's top at 120 after 10.
    EXPECT_EQ(travel(40, 0, Direction::PosX), 30);
    EXPECT_EQ(travel(40, 0, Direction::NegX), INT32_MAX);  // nothing that way
    EXPECT_EQ(travel(150, 130, Direction::NegY), 10);
    // From x=75 the right side at 85 is already inside, and from x=70 it touches at 80: any
    // further step is illegal, so both travel 0.
    EXPECT_EQ(travel(75, 0, Direction::PosX), 0);  // starts inside
    EXPECT_EQ(travel(70, 0, Direction::PosX), 0);  // touches
    // A cell with no record for the layer leaves the travel unbounded, reported as INT32_MAX.
    EXPECT_EQ(placement::legal_travel(sq, {}, library::Cell("x"), A, Direction::PosX), INT32_MAX);
}

}  // namespace
