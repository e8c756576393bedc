// The individual checks and the driver, on small fixtures whose answers are
// known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drc/checks/angle.hpp"
#include "drc/checks/enclosure.hpp"
#include "drc/checks/grid.hpp"
#include "drc/checks/min_width.hpp"
#include "drc/checks/run_drc.hpp"
#include "drc/checks/spacing.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

using namespace qel;
using namespace qel::drc;
using namespace qel::rules;
using namespace qel::drc::checks;
using geo::Polygon;
using geo::Rectangle;
using geo::Vertex;
using library::Cell;
using ids::LayerId;

namespace {

// The corners are passed in as given, so callers can build reversed rectangles.
Rectangle rect(int x0, int y0, int x1, int y1) { return Rectangle{{x0, y0}, {x1, y1}}; }

// A square frame drawn as four rectangles: outer side `size`, walls `wall`.
void add_frame(Cell& c, uint16_t layer, int x, int y, int size, int wall) {
    // The four walls overlap at the corners, so their union is one ring with a hole of side size -
    // 2 * wall; size 1000 and wall 480 leave a 40 by 40 hole.
    c.add_shape_unchecked(layer, 0, rect(x, y, x + size, y + wall));
    c.add_shape_unchecked(layer, 0, rect(x, y + size - wall, x + size, y + size));
    c.add_shape_unchecked(layer, 0, rect(x, y, x + wall, y + size));
    c.add_shape_unchecked(layer, 0, rect(x + size - wall, y, x + size, y + size));
}

// std::get throws bad_variant_access if the violation is not located by a region, so a wrong
// location kind fails the test loudly.
const geo::AABB region_box(const Violation& v) {
    return std::get<ViolationRegion>(v.location.geometry).polygon.aabb();
}

// Both rule helpers target layer 1, datatype 0; the check functions also take the threshold
// separately, and these tests pass the same value to both.
DRCRule width_rule(uint32_t w) { return DRCRule::min_width("W", {1, 0}, w); }
DRCRule space_rule(uint32_t t) { return DRCRule::min_spacing_intra("S", {1, 0}, t); }

// ---- width ------------------------------------------------------------------

TEST(MinWidth, RectangleStrictComparison) {
    Cell c("top");
    c.add_shape_unchecked(1, 0, rect(0, 0, 50, 1000));
    c.add_shape_unchecked(1, 0, rect(500, 0, 600, 1000));
    // The 100-wide rectangle equals the rule and gives no finding, so only widths strictly below
    // it are reported.
    const auto v = check_min_width(c, 1, 0, width_rule(100), 100);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].actual_dbu, 50.0);
    // The deficit is required minus actual: 100 - 50.
    EXPECT_EQ(v[0].deficit_dbu, 50.0);
    EXPECT_EQ(v[0].required_dbu, 100u);
    EXPECT_EQ(v[0].message, "measured width: 50 DBU");
    EXPECT_EQ(region_box(v[0]), (geo::AABB{{0, 0}, {50, 1000}}));
    EXPECT_FALSE(v[0].location.other_layer.has_value());
}

TEST(MinWidth, PolygonCasesAndZeroThreshold) {
    Cell c("top");
    // Zero-area polygon: ignored.
    c.add_shape_unchecked(1, 0, Polygon(std::vector<Vertex>{{0, 0}, {100, 0}, {200, 0}}));
    EXPECT_TRUE(check_min_width(c, 1, 0, width_rule(100), 100).empty());
    // Dumbbell: two 200 squares joined by a 40 wide, 200 long neck.
    Cell d("top");
    d.add_shape_unchecked(1, 0, Polygon(std::vector<Vertex>{{0, 0}, {200, 0}, {200, 80}, {400, 80}, {400, 0}, {600, 0},
                                                            {600, 200}, {400, 200}, {400, 120}, {200, 120}, {200, 200},
                                                            {0, 200}}));
    // The neck spans x 200..400 and y 80..120; findings must stay inside that box, allowing 10 DBU
    // in x.
    auto v = check_min_width(d, 1, 0, width_rule(100), 100);
    ASSERT_FALSE(v.empty());
    for (const Violation& x : v) {
        const geo::AABB b = region_box(x);
        EXPECT_GE(b.min.x, 190);
        EXPECT_LE(b.max.x, 410);
        EXPECT_GE(b.min.y, 80);
        EXPECT_LE(b.max.y, 120);
    }
    // A zero threshold can never be undercut.
    EXPECT_TRUE(check_min_width(d, 1, 0, width_rule(0), 0).empty());
}

TEST(MinWidth, SharpWedgeReportsItsTip) {
    // Interior angle at (1000, 50) about 11 degrees.
    Cell c("top");
    // The region narrows towards the tip, so at least one finding must reach within 10 of x =
    // 1000.
    c.add_shape_unchecked(1, 0, Polygon(std::vector<Vertex>{{0, 0}, {1000, 50}, {0, 150}}));
    const auto v = check_min_width(c, 1, 0, width_rule(100), 100);
    ASSERT_FALSE(v.empty());
    bool near_tip = false;
    for (const Violation& x : v) near_tip = near_tip || region_box(x).max.x >= 990;
    EXPECT_TRUE(near_tip);
}

TEST(MinWidth, RingsAreJudgedWithTheirHoles) {
    // Thick walls round a 40 x 40 hole: the narrow hole is no finding.
    Cell thick("top");
    add_frame(thick, 1, 0, 0, 1000, 480);
    EXPECT_TRUE(check_min_width(thick, 1, 0, width_rule(100), 100).empty());
    // Walls of 50: one finding covering the ring, not one per contour.
    Cell thin("top");
    add_frame(thin, 1, 0, 0, 1000, 50);
    const auto v = check_min_width(thin, 1, 0, width_rule(100), 100);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(region_box(v[0]), (geo::AABB{{0, 0}, {1000, 1000}}));
    EXPECT_EQ(v[0].actual_dbu, 50.0);  // the walls, measured inside the region
}

// A finding's actual is a width measured inside its region: below the rule,
// so the deficit is positive, whatever the region's box.
TEST(MinWidth, ActualIsAWidthMeasuredInsideTheFinding) {
    struct Case {
        const char* name;
        std::vector<geo::Shape> shapes;
        uint32_t rule;
        double narrowest;  // the least actual expected; < 0: only below the rule
    };
    const auto poly = [](std::vector<Vertex> v) { return geo::Shape(Polygon(std::move(v))); };
    const std::vector<Case> cases = {
        {"L of 130 wires", {poly({{0, 0}, {720, 0}, {720, 130}, {130, 130}, {130, 720}, {0, 720}})}, 150, 130},
        {"T of two rectangles", {rect(0, 0, 720, 130), rect(295, 130, 425, 720)}, 150, 130},
        {"rectangle with reversed corners", {Rectangle{{100, 1000}, {0, 0}}}, 150, 100},
        {"keyhole ring of 50 walls",
         {poly({{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 500}, {50, 500}, {50, 950}, {950, 950}, {950, 50},
                {50, 50}, {50, 500}, {0, 500}})},
         100, 50},
        {"acute triangle", {poly({{0, 0}, {1000, 50}, {0, 150}})}, 100, -1},
        {"wedge", {poly({{0, 0}, {1000, 50}, {0, 150}, {-500, 150}, {-500, 0}})}, 100, -1},
        {"dumbbell",
         {poly({{0, 0}, {200, 0}, {200, 80}, {400, 80}, {400, 0}, {600, 0}, {600, 200}, {400, 200}, {400, 120},
                {200, 120}, {200, 200}, {0, 200}})},
         100, 40},
        {"path of 40", {geo::Path({{0, 0}, {1000, 0}, {1000, 1000}}, 40, geo::EndStyle::Butt)}, 100, 40},
    };
    // Each finding must measure 0 <= actual < rule, with the deficit exactly rule minus actual.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cell cell("top");
        for (const geo::Shape& s : c.shapes) cell.add_shape_unchecked(1, 0, s);
        const auto v = check_min_width(cell, 1, 0, width_rule(c.rule), c.rule);
        ASSERT_FALSE(v.empty());
        double least = INFINITY;
        for (const Violation& x : v) {
            EXPECT_GE(x.actual_dbu, 0.0);
            EXPECT_LT(x.actual_dbu, double(c.rule));
            EXPECT_GT(x.deficit_dbu, 0.0);
            EXPECT_DOUBLE_EQ(x.deficit_dbu, c.rule - x.actual_dbu);
            least = std::fmin(least, x.actual_dbu);
        }
        // The least actual across all findings of a case must match the narrowest width drawn.
        if (c.narrowest >= 0) EXPECT_NEAR(least, c.narrowest, 1e-6);
    }
    // The reversed rectangle is as wide as the drawn one: no finding at 100.
    Cell r("top");
    r.add_shape_unchecked(1, 0, Rectangle{{100, 1000}, {0, 0}});
    EXPECT_TRUE(check_min_width(r, 1, 0, width_rule(100), 100).empty());
}

TEST(MinWidth, PathSegmentsMerge) {
    Cell c("top");
    c.add_shape_unchecked(1, 0, geo::Path({{0, 0}, {1000, 0}, {1000, 1000}}, 40, geo::EndStyle::Butt));
    const auto v = check_min_width(c, 1, 0, width_rule(100), 100);
    ASSERT_EQ(v.size(), 1u);
    // Butt ends stop at the end points, and the 40 width adds 20 on each side of the centre line:
    // the horizontal leg spans y -20..20 and the vertical leg x 980..1020, giving one merged box
    // from (0, -20) to (1020, 1000).
    EXPECT_EQ(region_box(v[0]), (geo::AABB{{0, -20}, {1020, 1000}}));
}

TEST(MinWidth, PolyLevelRegionsAboveMinArea) {
    const geo::PolygonF64 p({{0, 0}, {50, 0}, {50, 1000}, {0, 1000}}, geo::PolygonKind::Unclassified);
    const auto r = check_min_width_poly(std::span(&p, 1), 100);
    ASSERT_EQ(r.size(), 1u);
    // The whole 50 by 1000 rectangle comes back as one region of area 50000.
    EXPECT_DOUBLE_EQ(std::fabs(r[0].signed_area()), 50.0 * 1000.0);
    // A threshold of 10 is below the 50 width, so no region is returned.
    EXPECT_TRUE(check_min_width_poly(std::span(&p, 1), 10).empty());
    // The legalizer's variant: the probe alone, unioned.
    EXPECT_FALSE(check_min_width_poly_repair_unioned(std::span(&p, 1), 100).empty());
    // The unioned variant also reports nothing when the threshold is zero.
    EXPECT_TRUE(check_min_width_poly_repair_unioned(std::span(&p, 1), 0).empty());
}

// ---- spacing ----------------------------------------------------------------

TEST(Spacing, TwoSquaresStrictAndBoxFilter) {
    tech::Technology tech;
    // A gap of 60 equals the rule and passes; a gap of 50 gives actual 50 and deficit 60 - 50 =
    // 10.
    for (int gap : {50, 60}) {
        Cell c("top");
        c.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
        c.add_shape_unchecked(1, 0, rect(100 + gap, 0, 200 + gap, 100));
        const auto v = check_min_spacing(c, tech, 1, 0, space_rule(60), 60);
        if (gap == 60) {
            EXPECT_TRUE(v.empty());
            continue;
        }
        ASSERT_EQ(v.size(), 1u);
        EXPECT_DOUBLE_EQ(v[0].actual_dbu, 50.0);
        EXPECT_DOUBLE_EQ(v[0].deficit_dbu, 10.0);
        // Distances are printed with two decimals, and a layer with no definition in the
        // technology is named by number and datatype.
        EXPECT_EQ(v[0].message, "spacing 50.00 DBU on layer L1:0 (min 60)");
        const auto e = std::get<ViolationEdge>(v[0].location.geometry);
        EXPECT_EQ(e.x0, 100);
        EXPECT_EQ(e.x1, 150);
        // The edge marks the gap itself: from the first square's right side to the second's left
        // side, at one y.
        EXPECT_EQ(e.y0, e.y1);
    }
}

TEST(Spacing, AbuttingShapesFormOnePiece) {
    tech::Technology tech;
    Cell c("top");
    c.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    c.add_shape_unchecked(1, 0, rect(100, 0, 200, 100));
    // The third rectangle overlaps the second, so all three merge into one piece with no gap to
    // measure.
    c.add_shape_unchecked(1, 0, rect(150, 50, 300, 300));
    EXPECT_TRUE(check_min_spacing(c, tech, 1, 0, space_rule(100), 100).empty());
}

TEST(Spacing, ConcaveShapesAreMeasuredNotTheirHulls) {
    tech::Technology tech;
    // An L (arms 100 wide, 1000 long) and a square in its notch, 200 from
    // both arms: the hulls overlap, the shapes are 200 apart.
    const Polygon ell(std::vector<Vertex>{{0, 0}, {1000, 0}, {1000, 100}, {100, 100}, {100, 1000}, {0, 1000}});
    for (int gap : {200, 50}) {
        Cell c("top");
        c.add_shape_unchecked(1, 0, ell);
        // The square's lower-left corner sits gap away from both inner arm edges; at 200 it lies
        // inside the L's box yet 200 from the material, so it passes a rule of 100.
        c.add_shape_unchecked(1, 0, rect(100 + gap, 100 + gap, 100 + gap + 100, 100 + gap + 100));
        const auto v = check_min_spacing(c, tech, 1, 0, space_rule(100), 100);
        if (gap == 200) {
            EXPECT_TRUE(v.empty());
        } else {
            ASSERT_EQ(v.size(), 1u);
            EXPECT_DOUBLE_EQ(v[0].actual_dbu, 50.0);
        }
    }
}

TEST(Spacing, HolesAreNotMaterial) {
    tech::Technology tech;
    // A frame with a 40 wide hole is one piece; it is not measured against
    // its own hole.
    Cell c("top");
    add_frame(c, 1, 0, 0, 1000, 480);
    EXPECT_TRUE(check_min_spacing(c, tech, 1, 0, space_rule(100), 100).empty());
    // An island in a wide hole is measured against the hole's outline.
    Cell d("top");
    add_frame(d, 1, 0, 0, 1000, 100);
    // The hole spans 100..900 and the island 400..600, so the island is 300 from each hole edge.
    d.add_shape_unchecked(1, 0, rect(400, 400, 600, 600));
    EXPECT_TRUE(check_min_spacing(d, tech, 1, 0, space_rule(300), 300).empty());
    const auto v = check_min_spacing(d, tech, 1, 0, space_rule(301), 301);
    ASSERT_EQ(v.size(), 1u);
    // Four equal distances to the hole's sides yield a single finding.
    EXPECT_DOUBLE_EQ(v[0].actual_dbu, 300.0);
}

TEST(Spacing, CrossLayer) {
    tech::Technology tech;
    tech.add_layer_def({2, 0}, "M2", {});
    const DRCRule rule = DRCRule::min_spacing_inter("X", {1, 0}, {2, 0}, 100);
    Cell c("top");
    c.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    // An overlap is reported as actual 0 at a point location, placed before the 70 DBU edge
    // finding.
    c.add_shape_unchecked(2, 0, rect(50, 50, 150, 150));   // overlaps
    c.add_shape_unchecked(2, 0, rect(170, 0, 270, 100));   // 70 apart
    const auto v = check_min_spacing_cross(c, tech, 1, 0, 2, 0, rule, 100);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].actual_dbu, 0.0);
    EXPECT_TRUE(std::holds_alternative<ViolationPoint>(v[0].location.geometry));
    // Layer 2 has a definition, so the message uses its name, "M2".
    EXPECT_EQ(v[1].message, "spacing 70.00 DBU between layer L1:0 and layer M2 (min 100)");
    ASSERT_TRUE(v[1].location.other_layer.has_value());
    EXPECT_EQ(*v[1].location.other_layer, (LayerId{2, 0}));
}

TEST(Spacing, CrossRuleOnOneLayerNeverMeasuresAShapeAgainstItself) {
    tech::Technology tech;
    // Both sides share layer number 1 and differ only in datatype.
    const DRCRule rule = DRCRule::min_spacing_inter("X", {1, 0}, {1, 5}, 100);
    Cell c("top");
    c.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    // A lone shape with nothing on datatype 5 has no partner, so it is never measured against
    // itself.
    EXPECT_TRUE(check_min_spacing_cross(c, tech, 1, 0, 1, 5, rule, 100).empty());
    c.add_shape_unchecked(1, 5, rect(150, 0, 250, 100));
    const auto v = check_min_spacing_cross(c, tech, 1, 0, 1, 5, rule, 100);
    ASSERT_EQ(v.size(), 2u);  // each of the two is measured against the other
    EXPECT_DOUBLE_EQ(v[0].actual_dbu, 50.0);
    EXPECT_DOUBLE_EQ(v[1].actual_dbu, 50.0);
}

// ---- enclosure --------------------------------------------------------------

TEST(Enclosure, MarginAndMissingOuter) {
    tech::Technology tech;
    // Inner layer 2 must lie at least the margin inside outer layer 1.
    const DRCRule rule = DRCRule::min_enclosure("E", {1, 0}, {2, 0}, 10);
    Cell c("top");
    c.add_shape_unchecked(1, 0, rect(0, 0, 30, 30));
    c.add_shape_unchecked(2, 0, rect(10, 10, 20, 20));
    // The inner square 10..20 sits exactly 10 inside the outer 0..30, so a margin of 10 passes.
    EXPECT_TRUE(check_min_enclosure(c, tech, 1, 0, 2, 0, rule, 10).empty());
    const auto v = check_min_enclosure(c, tech, 1, 0, 2, 0, rule, 11);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_DOUBLE_EQ(v[0].actual_dbu, 100.0 - 64.0);  // the inner square minus the 8 x 8 core
    // The residual area is printed in whole DBU², and the inner layer is named first.
    EXPECT_EQ(v[0].message, "inner layer L2:0 not enclosed by 11 DBU on outer layer L1:0 (residual area 36 DBU²)");

    Cell lone("top");
    // With no outer shape at all, the whole inner area, 10 * 20 = 200, is residual.
    lone.add_shape_unchecked(2, 0, rect(0, 0, 10, 20));
    const auto w = check_min_enclosure(lone, tech, 1, 0, 2, 0, rule, 10);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_DOUBLE_EQ(w[0].actual_dbu, 200.0);
}

TEST(Enclosure, ResidueWithAHoleIsOneViolationOfNetArea) {
    tech::Technology tech;
    const DRCRule rule = DRCRule::min_enclosure("E", {1, 0}, {2, 0}, 10);
    Cell c("top");
    add_frame(c, 2, 0, 0, 100, 10);
    const auto v = check_min_enclosure(c, tech, 1, 0, 2, 0, rule, 10);
    ASSERT_EQ(v.size(), 1u);
    // The ring area 100 * 100 - 80 * 80 = 3600 is reported as one finding, not one per wall.
    EXPECT_DOUBLE_EQ(v[0].actual_dbu, 100.0 * 100.0 - 80.0 * 80.0);
    // An outer ring encloses an inner ring of the same shape shrunk: the
    // outer's hole stays a hole when it is eroded.
    Cell d("top");
    add_frame(d, 1, 0, 0, 100, 40);
    // The outer ring 0..100 has a hole at 40..60; eroding it by 10 leaves material over 10..90
    // with the hole grown to 30..70, which the inner ring, 10..90 with a 30..70 hole, fits
    // exactly.
    add_frame(d, 2, 10, 10, 80, 20);
    const auto w = check_min_enclosure(d, tech, 1, 0, 2, 0, rule, 10);
    EXPECT_TRUE(w.empty());
}

// ---- angle and grid ---------------------------------------------------------

TEST(Angle, Deviations) {
    // Edges must lie on multiples of 45 degrees, within the 0.01 tolerance tested below.
    const DRCRule rule{"A", RuleKind::angle(45), RuleScope::intra_layer({1, 0}), Severity::Error};
    Cell c45("top");
    // The triangle's edges run at 45, 90 and 180 degrees, all multiples of 45.
    c45.add_shape_unchecked(1, 0, Polygon(std::vector<Vertex>{{0, 0}, {1000, 1000}, {1000, 0}}));
    EXPECT_TRUE(check_angles(c45, 1, 0, rule).empty());
    Cell c30("top");
    c30.add_shape_unchecked(1, 0, geo::Path({{0, 0}, {1732, 1000}}, 10, geo::EndStyle::Butt));
    const auto v = check_angles(c30, 1, 0, rule);
    ASSERT_EQ(v.size(), 2u);  // there and back
    // atan(1000 / 1732) is about 30.0007 degrees, and the nearest multiple is 45, so the
    // deviation, stored in deficit_dbu, is 14.9993.
    EXPECT_NEAR(v[0].deficit_dbu, 15.0, 0.01);
    EXPECT_EQ(v[0].message, "Edge (0,0)→(1732,1000) has angle 30.00° (deviation 14.9993° from 45° multiple)");
    EXPECT_EQ(v[0].required_dbu, 0u);
    // 44.995 degrees: within the 0.01 tolerance.
    Cell near("top");
    // 44.995 degrees is 0.005 from 45; the end point is rounded at a scale of 1e6, which moves the
    // angle far less than the tolerance.
    const double r = 44.995 * M_PI / 180.0;
    near.add_shape_unchecked(
        1, 0, geo::Path({{0, 0}, {int(std::lround(1e6 * std::cos(r))), int(std::lround(1e6 * std::sin(r)))}}, 10,
                        geo::EndStyle::Butt));
    EXPECT_TRUE(check_angles(near, 1, 0, rule).empty());
    // A path's centre line is a closed ring: its closing edge is judged.
    Cell p("top");
    // The centre line's edges run at 0 and 90 degrees and pass; the closing edge runs at 206.57
    // degrees, and the nearest multiple is 225.
    p.add_shape_unchecked(1, 0, geo::Path({{0, 0}, {100, 0}, {100, 50}}, 10, geo::EndStyle::Butt));
    const auto w = check_angles(p, 1, 0, rule);
    ASSERT_EQ(w.size(), 1u);
    const auto e = std::get<ViolationEdge>(w[0].location.geometry);
    EXPECT_EQ((std::array{e.x0, e.y0, e.x1, e.y1}), (std::array{100, 50, 0, 0}));
    EXPECT_EQ(w[0].message, "Edge (100,50)→(0,0) has angle 206.57° (deviation 18.4349° from 45° multiple)");
    // A rule of another kind checks nothing.
    EXPECT_TRUE(check_angles(c30, 1, 0, width_rule(5)).empty());
}

TEST(Grid, NegativeCoordinatesAndZeroGrid) {
    const DRCRule rule{"G", RuleKind::grid_alignment(5), RuleScope::intra_layer({1, 0}), Severity::Error};
    Cell c("top");
    c.add_shape_unchecked(1, 0, geo::Path({{-10, 7}, {-10, 5}}, 10, geo::EndStyle::Butt));
    // -10 is on the grid of 5 despite being negative, so only y = 7 puts (-10, 7) off grid; (-10,
    // 5) passes.
    const auto v = check_grid_alignment(c, 1, 0, rule, 5);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].message, "Vertex (-10,7) is not on grid 5 DBU");
    EXPECT_EQ(v[0].deficit_dbu, 1.0);
    EXPECT_EQ(v[0].required_dbu, 5u);
    // A grid of 0 disables the check.
    EXPECT_TRUE(check_grid_alignment(c, 1, 0, rule, 0).empty());
}

// ---- driver -----------------------------------------------------------------

TEST(RunDrc, EmptyCellAndImplicitRules) {
    tech::Technology tech;
    // An empty cell with no rules passes.
    EXPECT_TRUE(run_drc(Cell("top"), tech).passed());
    // A grid of 0 turns off the implicit grid rule, leaving only the implicit angle rule for layer
    // 7.
    tech.set_drc_grid_dbu(0);
    Cell c("top");
    // The edges run at about 30, 180 and 270 degrees; only the 30-degree one is off.
    c.add_shape_unchecked(7, 0, Polygon(std::vector<Vertex>{{0, 0}, {1732, 1000}, {0, 1000}}));
    DrcResult r = run_drc(c, tech);
    ASSERT_EQ(r.violations.size(), 1u);  // only the 30-degree edge
    for (const Violation& v : r.violations) {
        EXPECT_EQ(v.rule.name, "angle.7");
        EXPECT_EQ(v.rule.severity, Severity::Error);
    }
    // An enabled intra-layer Angle rule on layer 7 replaces the implicit one.
    ASSERT_TRUE(tech.add_rule({"A7", RuleKind::angle(30), RuleScope::intra_layer({7, 3}), Severity::Warning}));
    r = run_drc(c, tech);
    EXPECT_TRUE(r.violations.empty());
    // Disabling the explicit rule brings the implicit one back.
    ASSERT_TRUE(tech.disable_rule("A7"));
    r = run_drc(c, tech);
    ASSERT_EQ(r.violations.size(), 1u);
    EXPECT_EQ(r.violations[0].rule.name, "angle.7");
}

TEST(RunDrc, SkippedAndIgnoredRules) {
    tech::Technology tech;
    ASSERT_TRUE(tech.add_rule({"E", RuleKind::min_enclosure(5), RuleScope::intra_layer({1, 0}), Severity::Error}));
    ASSERT_TRUE(tech.add_rule({"N", RuleKind::min_notch(5), RuleScope::intra_layer({1, 0}), Severity::Error}));
    ASSERT_TRUE(tech.add_rule({"AR", RuleKind::min_area(5), RuleScope::inter_layer({1, 0}, {2, 0}), Severity::Error}));
    ASSERT_TRUE(tech.add_rule({"W", RuleKind::min_width(500), RuleScope::inter_layer({1, 0}, {2, 0}), Severity::Error}));
    // A grid of 0 cannot be checked, so this rule is skipped too.
    ASSERT_TRUE(tech.add_rule({"G0", RuleKind::grid_alignment(0), RuleScope::intra_layer({1, 0}), Severity::Error}));
    Cell c("top");
    c.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    const DrcResult r = run_drc(c, tech);
    EXPECT_TRUE(r.violations.empty());
    // Skipped rules do not fail the result.
    EXPECT_TRUE(r.passed());
    // Skips are listed in the order the rules were added; W is neither skipped nor reported
    // against the 100-wide square.
    ASSERT_EQ(r.skipped.size(), 4u);
    EXPECT_EQ(r.skipped[0].reason, "MinEnclosure requires InterLayer scope");
    EXPECT_EQ(r.skipped[1].reason, "MinNotch check not yet implemented");
    EXPECT_EQ(r.skipped[2].reason, "MinArea check not yet implemented");
    EXPECT_EQ(r.skipped[3].rule.name, "G0");
}

TEST(RunDrc, DatatypesOfOneLayerNumberAreCheckedTogether) {
    tech::Technology tech;
    tech.set_drc_grid_dbu(10);
    ASSERT_TRUE(tech.add_rule(space_rule(100)));
    Cell c("top");
    c.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    // The vertices at y = 105, (150, 105) and (250, 105), are off the grid of 10; the shapes are
    // 50 apart.
    c.add_shape_unchecked(1, 5, rect(150, 0, 250, 105));  // 50 apart; one vertex pair off grid
    const DrcResult r = run_drc(c, tech);
    // grid.1 runs once per key over both datatypes: 2 off-grid vertices x 2 keys.
    size_t grid = 0, space = 0;
    for (const Violation& v : r.violations) {
        if (v.rule.name == "grid.1") ++grid;
        if (v.rule.name == "S") ++space;
    }
    EXPECT_EQ(grid, 4u);
    // The spacing rule names datatype 0, yet it measures the datatype 5 shape as a neighbour and
    // reports the 50 gap once.
    EXPECT_EQ(space, 1u);
    // The spacing finding comes after every grid finding.
    EXPECT_EQ(r.violations.back().rule.name, "S");
}

}  // namespace
