// Legal-placement queries over the interaction cache.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cache/interaction_cache.hpp"
#include "placement/legality.hpp"

using namespace qel;
using geo::Proximity;
using geo::Rectangle;
using geo::Shape;
using geo::Translate;
using ids::LayerId;
using library::Cell;
using placement::Side;

namespace {

// Layer ids shared by the tests; cached_cell hangs every forbidden and required region on layer A,
// so the queries below ask about A.
const LayerId A{1, 0}, B{2, 0};

// Builds a rectangle shape from its lower-left (x0,y0) and upper-right (x1,y1) corners.
Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }

// A cell whose layer A is forbidden from `obstacles` (no growth) and must
// cover `required`.
Cell cached_cell(const std::vector<Shape>& obstacles, const std::vector<Shape>& required = {}) {
    Cell c("c");
    // No technology is involved: the obstacles become forbidden regions exactly as given, under
    // A's interaction with B, and the required regions go to a separate entry keyed by
    // LayerId{3,0}.
    c.ensure_layer(A).interactions[B].merge_forbidden(obstacles);
    c.layer(A)->interactions[LayerId{3, 0}].merge_required(required);
    return c;
}

// With no record for layer A at all, every placement is legal and the free distance is the kMax
// sentinel; an empty record created by ensure_layer keeps it legal.
TEST(Legality, LayerWithoutCacheIsUnconstrained) {
    Cell c("c");
    EXPECT_TRUE(placement::is_legal_placement(R(0, 0, 1, 1), {}, c, A));
    const Proximity p = placement::max_legal_translation(R(0, 0, 1, 1), {}, c, A);
    ASSERT_TRUE(p.is_separated());
    EXPECT_EQ(p.distance(), Proximity::kMax);
    c.ensure_layer(A);
    EXPECT_TRUE(placement::is_legal_placement(R(0, 0, 1, 1), {}, c, A));
}

TEST(Legality, ForbiddenAndRequiredRegions) {
    const Cell c = cached_cell({R(100, 0, 200, 100)});
    struct Case {
        Shape footprint;
        Translate at;
        bool legal;
    };
    // Only overlap of positive area is illegal: R(0,0,101,50) takes the 1 DBU column x=100..101;
    // translated by (90,100) the 10 x 10 box spans 90..100 x 100..110 and meets the region only at
    // its corner (100,100); the first triangle's hypotenuse reaches x=100 only at y=0, the
    // second's tip at (150,50) goes inside.
    const Case cases[] = {
        {R(0, 0, 100, 50), {}, true},                     // abuts edge to edge
        {R(0, 0, 101, 50), {}, false},                    // 1 DBU in
        {R(0, 0, 10, 10), {90, 100, geo::Orientation::R0}, true},   // touches a corner
        {R(0, 0, 10, 10), {95, 0, geo::Orientation::R0}, false},    // placed into it
        {Shape(geo::Polygon(std::vector<geo::Vertex>{{0, 0}, {100, 0}, {0, 100}})), {}, true},
        {Shape(geo::Polygon(std::vector<geo::Vertex>{{0, 0}, {150, 50}, {0, 100}})), {}, false},
        // A wire is a footprint like any other: crossing the region is illegal.
        {Shape(geo::Path({{0, 50}, {300, 50}}, 10, geo::EndStyle::Butt)), {}, false},
        {Shape(geo::Path({{0, 150}, {300, 150}}, 10, geo::EndStyle::Butt)), {}, true},
    };
    for (const Case& k : cases) EXPECT_EQ(placement::is_legal_placement(k.footprint, k.at, c, A), k.legal);

    // A required region must be wholly covered: R(1,1,11,11) leaves 1 DBU strips of (0,0)-(10,10)
    // uncovered, while the width-12 path centred on y=5 spans y=-1..11 and x=-5..15.
    const Cell req = cached_cell({}, {R(0, 0, 10, 10)});
    EXPECT_TRUE(placement::is_legal_placement(R(-1, -1, 11, 11), {}, req, A));
    EXPECT_FALSE(placement::is_legal_placement(R(1, 1, 11, 11), {}, req, A));
    EXPECT_TRUE(placement::is_legal_placement(Shape(geo::Path({{-5, 5}, {15, 5}}, 12, geo::EndStyle::Butt)), {}, req, A));
    EXPECT_TRUE(placement::is_legal_placement(
        Shape(geo::Path({{-5, 5}, {5, 5}, {5, 20}}, 20, geo::EndStyle::Square)), {}, req, A));  // the bend covers it
    // At width 4 the path spans only y=3..7, leaving most of the required box uncovered.
    EXPECT_FALSE(placement::is_legal_placement(Shape(geo::Path({{-5, 5}, {15, 5}}, 4, geo::EndStyle::Butt)), {}, req, A));
}

// The inside of an enclosure ring is where the inner layer belongs.
TEST(Legality, InnerShapeInsideTheShrunkOuterIsLegal) {
    tech::Technology t;
    // B must enclose A by 10, so inside B's 0..100 box the legal band for A is 10..90.
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_enclosure("E", B, A, 10)).has_value());
    Cell c("c");
    c.add_shape_unchecked(B, R(0, 0, 100, 100));
    // This A shape overlaps the footprint queried next, yet the deck has no rule of A against A,
    // so it does not make that placement illegal.
    c.add_shape_unchecked(A, R(40, 40, 50, 50));
    cache::rebuild_interaction_cache(c, t);
    EXPECT_TRUE(placement::is_legal_placement(R(10, 10, 90, 90), {}, c, A));
    EXPECT_TRUE(placement::is_legal_placement(R(20, 60, 30, 70), {}, c, A));
    // Its left side at x=5 lies in the 10 DBU band along the outer's inner edge.
    EXPECT_FALSE(placement::is_legal_placement(R(5, 20, 30, 30), {}, c, A));   // only 5 inside the outer
    EXPECT_TRUE(placement::is_legal_placement(R(200, 0, 210, 10), {}, c, A));  // beyond the grown box
}

// An outer-layer insertion defers the inner layer's complement; the queries
// see it anyway, without settling it.
TEST(Legality, DeferredComplementCounts) {
    tech::Technology t;
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_enclosure("E", B, A, 10)).has_value());
    Cell c("c");
    c.ensure_layer(A);
    c.add_shape_unchecked(B, R(0, 0, 100, 100));
    // The second abutting box makes one outer of 0..200, so the shrunk legal inside is 10..190
    // with no edge at the seam x=100.
    cache::update_cache_for_new_shape(c, t, B, R(0, 0, 100, 100));
    c.add_shape_unchecked(B, R(100, 0, 200, 100));
    cache::update_cache_for_new_shape(c, t, B, R(100, 0, 200, 100));
    ASSERT_TRUE(c.layer(A)->interactions.at(B).pending_complement().has_value());
    EXPECT_TRUE(placement::is_legal_placement(R(90, 40, 110, 60), {}, c, A));   // across the seam
    // The right side at 195 passes the shrunk edge at 190.
    EXPECT_FALSE(placement::is_legal_placement(R(185, 40, 195, 60), {}, c, A));
    EXPECT_TRUE(placement::max_legal_translation(R(185, 40, 195, 60), {}, c, A).is_intersecting());
    // Moving +X the footprint's right side goes from 60 to the shrunk edge at 190: a free travel
    // of 130.
    const geo::Proximity p = placement::max_legal_translation(R(50, 40, 60, 60), {}, c, A);
    ASSERT_TRUE(p.is_separated());
    EXPECT_NEAR(p.travel(geo::Direction::PosX), 130.0, 1e-3);
    EXPECT_TRUE(c.layer(A)->interactions.at(B).pending_complement().has_value());  // queries do not store it
}

TEST(Legality, MaxLegalTranslationAndSlideDelta) {
    // Region 100..200 x 0..100; a footprint overlapping it is intersecting, one meeting its edge
    // at x=100 is touching.
    const Cell c = cached_cell({R(100, 0, 200, 100)});
    EXPECT_TRUE(placement::max_legal_translation(R(90, 0, 110, 10), {}, c, A).is_intersecting());
    EXPECT_TRUE(placement::max_legal_translation(R(90, 0, 100, 10), {}, c, A).is_touching());

    // From x=70 the region's edge at 100 is 30 away; the distance comes back a hair above 30 and
    // slide_delta still yields the whole 30.
    const Proximity p = placement::max_legal_translation(R(60, 0, 70, 10), {}, c, A);
    ASSERT_TRUE(p.is_separated());
    EXPECT_GT(p.axis_distances().x, 30.0);
    EXPECT_LT(p.axis_distances().x, 30.001);
    EXPECT_EQ(placement::slide_delta(p, Side::Left, 0), 30);
    // On the Left side the object moves right by the distance less the gap: 30-10=20; a gap of 40
    // gives 0, not a backward move.
    EXPECT_EQ(placement::slide_delta(p, Side::Left, 10), 20);
    EXPECT_EQ(placement::slide_delta(p, Side::Left, 40), 0);
    EXPECT_EQ(placement::slide_delta(p, Side::Right, 0), std::nullopt);  // nothing to the left
    // Touching and intersecting give 0 for every side whatever the gap; neutral gives no slide.
    for (Side s : {Side::Left, Side::Right, Side::Top, Side::Bottom}) {
        EXPECT_EQ(placement::slide_delta(Proximity::touching(), s, 7), 0);
        EXPECT_EQ(placement::slide_delta(Proximity::intersecting(), s, 7), 0);
        EXPECT_EQ(placement::slide_delta(Proximity::neutral(), s, 0), std::nullopt);
    }
    // Placed on the top side, the object moves down: a negative delta.
    const Proximity above = placement::max_legal_translation(R(120, 130, 130, 140), {}, c, A);
    // The footprint's bottom at 130 is 30 above the region's top at 100; less the gap of 5 it
    // moves down 25.
    EXPECT_EQ(placement::slide_delta(above, Side::Top, 5), -25);
}

// Obstacles on both sides of the axis: each side slides towards its own.
TEST(Legality, SlideKeepsTheDirectionsApart) {
    // Obstacles at x=100..110 and x=-40..-30 around a footprint at 0..10: 90 free to the right, 30
    // to the left.
    const Cell c = cached_cell({R(100, 0, 110, 10), R(-40, 0, -30, 10)});
    const Proximity p = placement::max_legal_translation(R(0, 0, 10, 10), {}, c, A);
    EXPECT_EQ(placement::slide_delta(p, Side::Left, 0), 90);   // moving right
    EXPECT_EQ(placement::slide_delta(p, Side::Right, 0), -30);  // moving left
}

// max_layer_spacing takes the larger rule of either direction, 25 over 20; intra rules answer
// same-layer pairs, and a pair with no rule, or a layer differing only in datatype, gives no
// value.
TEST(Legality, MaxLayerSpacing) {
    tech::Technology t;
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_spacing_inter("ab", A, B, 20)).has_value());
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_spacing_inter("ba", B, A, 25)).has_value());
    ASSERT_TRUE(t.add_rule(rules::DRCRule::min_spacing_intra("aa", A, 30)).has_value());
    EXPECT_EQ(placement::max_layer_spacing(t, A, B), 25u);
    EXPECT_EQ(placement::max_layer_spacing(t, A, A), 30u);
    EXPECT_EQ(placement::max_layer_spacing(t, B, B), std::nullopt);
    EXPECT_EQ(placement::max_layer_spacing(t, A, LayerId{1, 1}), std::nullopt);
}

// A child without shapes is legal anywhere; otherwise each child shape is tested on its own layer
// after the instance translation.
TEST(Legality, InstancePlacementTestsEveryChildShape) {
    const Cell parent = cached_cell({R(100, 0, 200, 100)});
    Cell child("child");
    EXPECT_TRUE(placement::is_legal_instance_placement(child, {}, parent));
    child.add_shape_unchecked(A, R(0, 0, 10, 10));
    child.add_shape_unchecked(B, R(50, 0, 60, 10));  // B has no cache in the parent
    EXPECT_TRUE(placement::is_legal_instance_placement(child, {80, 0, geo::Orientation::R0}, parent));
    // At x=95 the child's A shape spans 95..105 and overlaps the region from 100; its B shape is
    // not checked, as the parent has no cache for B.
    EXPECT_FALSE(placement::is_legal_instance_placement(child, {95, 0, geo::Orientation::R0}, parent));
}

// The indexed forbidden pass against a plain loop over every shape.
TEST(Legality, AgreesWithAPlainScan) {
    // Random obstacles, a quarter of them triangles, and random rectangle or path footprints
    // compared against a brute-force scan of every obstacle.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pos(0, 3000), size(1, 120), kind(0, 3);
    std::vector<Shape> obstacles;
    for (int i = 0; i < 2000; ++i) {
        const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        obstacles.push_back(kind(rng) == 0 ? Shape(geo::Polygon(std::vector<geo::Vertex>{{x, y}, {x + w, y}, {x, y + h}}))
                                           : R(x, y, x + w, y + h));
    }
    const Cell c = cached_cell(obstacles);
    int legal = 0;
    for (int q = 0; q < 3000; ++q) {
        const int x = pos(rng), y = pos(rng);
        const Shape f = kind(rng) == 0 ? Shape(geo::Path({{x, y}, {x + 30, y + 20}}, 4, geo::EndStyle::Butt))
                                       : R(x, y, x + size(rng) / 4 + 1, y + size(rng) / 4 + 1);
        bool want = true;
        for (const Shape& o : obstacles) {
            if (!f.aabb().overlaps(o.aabb())) continue;
            // Two rectangles clash only under strict inequalities, so shared edges count as legal,
            // matching the indexed query; other pairs fall back to exact intersection.
            const bool hit = f.is_rectangle() && o.is_rectangle()
                                 ? f.aabb().min.x < o.aabb().max.x && o.aabb().min.x < f.aabb().max.x &&
                                       f.aabb().min.y < o.aabb().max.y && o.aabb().min.y < f.aabb().max.y
                                 : f.intersects(o);
            if (hit) want = false;
        }
        legal += want;
        ASSERT_EQ(placement::is_legal_placement(f, {}, c, A), want) << q;
    }
    // The bounds show the random mix hits both legal and illegal footprints, so the comparison
    // covers both answers.
    EXPECT_GT(legal, 300);
    EXPECT_LT(legal, 2700);
}

}  // namespace
