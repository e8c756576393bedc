// The foundry reading of the rules, on fixtures whose answers are known by
// hand, each beside what the classic reading says of the same cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "drc/checks/foundry_checks.hpp"
#include "drc/checks/foundry_islands.hpp"
#include "drc/checks/min_width.hpp"
#include "drc/checks/run_drc.hpp"
#include "drc/insertion_check.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

using namespace qel;
using namespace qel::rules;
using geo::Polygon;
using geo::Rectangle;
using geo::Vertex;
using ids::LayerId;
using library::Cell;

namespace {

const LayerId A{1, 0}, B{2, 0};

Rectangle rect(int x0, int y0, int x1, int y1) { return Rectangle{{x0, y0}, {x1, y1}}; }

tech::Technology deck(DRCRule rule, tech::RuleReading reading) {
    tech::Technology t;
    t.set_drc_grid_dbu(0);
    EXPECT_TRUE(t.add_rule(std::move(rule)).has_value());
    t.set_rule_reading(reading);
    return t;
}

// The findings of the one rule (implicit angle rules find nothing here).
std::vector<Violation> run(const Cell& c, const DRCRule& rule, tech::RuleReading reading) {
    return drc::checks::run_drc(c, deck(rule, reading)).violations;
}
std::vector<Violation> foundry(const Cell& c, const DRCRule& rule) {
    return run(c, rule, tech::RuleReading::Foundry);
}
std::vector<Violation> classic(const Cell& c, const DRCRule& rule) {
    return run(c, rule, tech::RuleReading::Classic);
}

std::vector<double> actuals(const std::vector<Violation>& v) {
    std::vector<double> out;
    for (const Violation& x : v) out.push_back(x.actual_dbu);
    return out;
}

// A U: two 100-wide arms `gap` apart on a 100-high base.
Polygon u_shape(int gap) {
    const int w = 100, h = 400;
    return Polygon(std::vector<Vertex>{{0, 0}, {2 * w + gap, 0}, {2 * w + gap, h}, {w + gap, h}, {w + gap, 100},
                                       {w, 100}, {w, h}, {0, h}});
}

}  // namespace

TEST(FoundryWidth, MergedMaterialWithHolesAndPaths) {
    const DRCRule rule = DRCRule::min_width("W", A, 100);
    // A 40-wide path lying on a wide plate is part of the plate.
    Cell covered("c");
    covered.add_shape_unchecked(1, 0, rect(0, 0, 1000, 300));
    covered.add_shape_unchecked(1, 0, geo::Path({{100, 150}, {900, 150}}, 40, geo::EndStyle::Butt));
    EXPECT_TRUE(foundry(covered, rule).empty());
    EXPECT_FALSE(classic(covered, rule).empty());  // judged as drawn
    // Two 60-wide bars side by side are one 120-wide wire.
    Cell pair("c");
    pair.add_shape_unchecked(1, 0, rect(0, 0, 60, 1000));
    pair.add_shape_unchecked(1, 0, rect(60, 0, 120, 1000));
    EXPECT_TRUE(foundry(pair, rule).empty());
    // A ring of 50 walls round a wide hole: its walls are what is narrow.
    Cell ring("c");
    ring.add_shape_unchecked(1, 0, rect(0, 0, 1000, 50));
    ring.add_shape_unchecked(1, 0, rect(0, 950, 1000, 1000));
    ring.add_shape_unchecked(1, 0, rect(0, 0, 50, 1000));
    ring.add_shape_unchecked(1, 0, rect(950, 0, 1000, 1000));
    const auto v = foundry(ring, rule);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].actual_dbu, 50.0);
    EXPECT_EQ(v[0].deficit_dbu, 50.0);
    EXPECT_EQ(v[0].message, "measured width: 50 DBU");
}

TEST(FoundrySpacing, BetweenIslandsAndInsideOne) {
    const DRCRule rule = DRCRule::min_spacing_intra("S", A, 60);
    // Two squares 50 apart: one gap of 50, an edge across it.
    Cell two("c");
    two.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    two.add_shape_unchecked(1, 0, rect(150, 0, 250, 100));
    auto v = foundry(two, rule);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].actual_dbu, 50.0);
    EXPECT_EQ(v[0].deficit_dbu, 10.0);
    const auto e = std::get<ViolationEdge>(v[0].location.geometry);
    EXPECT_EQ(std::abs(e.x1 - e.x0), 50);
    EXPECT_EQ(e.y0, e.y1);
    EXPECT_EQ(v[0].message, "spacing 50.00 DBU on layer L1:0 (min 60)");
    // Diagonal neighbours: the corners are 50 apart (30, 40), one finding.
    Cell diag("c");
    diag.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    diag.add_shape_unchecked(1, 0, rect(130, 140, 230, 240));
    EXPECT_EQ(actuals(foundry(diag, rule)), (std::vector<double>{50.0}));
    // A notch of 40 inside one island is a gap; the classic reading, which
    // measures whole pieces, sees none.
    Cell u("c");
    u.add_shape_unchecked(1, 0, u_shape(40));
    EXPECT_EQ(actuals(foundry(u, rule)), (std::vector<double>{40.0}));
    EXPECT_TRUE(classic(u, rule).empty());
    // Two jogged wires running 50 apart: one gap, not one per jog.
    Cell jog("c");
    jog.add_shape_unchecked(1, 0, Polygon(std::vector<Vertex>{{0, 0}, {500, 0}, {500, 20}, {1000, 20}, {1000, 120},
                                                              {500, 120}, {500, 100}, {0, 100}}));
    jog.add_shape_unchecked(1, 0, Polygon(std::vector<Vertex>{{0, 150}, {500, 150}, {500, 170}, {1000, 170},
                                                              {1000, 270}, {500, 270}, {500, 250}, {0, 250}}));
    EXPECT_EQ(actuals(foundry(jog, rule)), (std::vector<double>{30.0}));
    // 60 apart passes (strict).
    Cell far("c");
    far.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    far.add_shape_unchecked(1, 0, rect(160, 0, 260, 100));
    EXPECT_TRUE(foundry(far, rule).empty());
}

// Rectangles meeting along a short stretch of edge or at corners, from a
// random layout (KLayout's merged space check gives the expected gaps):
// the midpoint of a pair of collinear edges across the contact lies
// equally near two corners of the outline, and both say it is material,
// so that pair is no gap; a real gap beside such a contact is found.
TEST(FoundrySpacing, ContactsAtCornersAreMaterial) {
    const DRCRule rule = DRCRule::min_spacing_intra("S", A, 100);
    struct Case {
        std::vector<Rectangle> rects;
        std::vector<double> gaps;
    };
    const std::vector<Case> cases{
        {{rect(7299, 37706, 7684, 37940), rect(7672, 37940, 7723, 38403), rect(7333, 38088, 7685, 38207)}, {}},
        {{rect(21853, 52367, 22144, 52621), rect(21929, 52263, 22354, 52658), rect(21576, 52466, 21705, 52690),
          rect(21490, 52613, 21853, 52816), rect(21977, 52589, 22246, 52806)},
         {76.0}},
        {{rect(34474, 19741, 34954, 19904), rect(34700, 19845, 34982, 19928), rect(34982, 19643, 35399, 19853)},
         {28.0}},
        {{rect(71628, 55588, 71845, 55652), rect(71883, 55339, 72128, 55443), rect(71845, 55301, 72005, 55631)}, {}},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        Cell c("c");
        for (const Rectangle& r : cases[k].rects) c.add_shape_unchecked(1, 0, r);
        EXPECT_EQ(actuals(foundry(c, rule)), cases[k].gaps) << "case " << k;
    }
}

TEST(FoundrySpacing, TwoLayersLeaveTheShapesTheyTouchAlone) {
    const DRCRule rule = DRCRule::min_spacing_inter("PC", A, B, 90);
    // A contact on its poly, and a second poly 30 to the right of it.
    Cell c("c");
    c.add_shape_unchecked(1, 0, rect(0, 0, 200, 100));      // poly
    c.add_shape_unchecked(1, 0, rect(260, 0, 460, 100));    // other poly
    c.add_shape_unchecked(2, 0, rect(150, 20, 230, 80));    // contact: overlaps the first, 30 from the second
    auto v = foundry(c, rule);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].actual_dbu, 30.0);
    EXPECT_EQ(v[0].location.other_layer, std::optional<LayerId>(B));
    EXPECT_EQ(v[0].message, "spacing 30.00 DBU between layer L1:0 and layer L2:0 (min 90)");
    // The classic reading reports the overlap as distance 0 as well.
    const auto old = actuals(classic(c, rule));
    EXPECT_NE(std::find(old.begin(), old.end(), 0.0), old.end());
    // Touching only is contact too.
    Cell t("c");
    t.add_shape_unchecked(1, 0, rect(0, 0, 200, 100));
    t.add_shape_unchecked(2, 0, rect(200, 0, 280, 100));
    EXPECT_TRUE(foundry(t, rule).empty());
}

TEST(FoundryEnclosure, MeasuredInsideNothingOutsideAndStickingOut) {
    const DRCRule rule = DRCRule::min_enclosure("EN", A, B, 10);
    struct Case {
        const char* name;
        Rectangle via;
        std::vector<double> actual;
    };
    // Metal (0, 0)-(100, 100).
    const std::vector<Case> cases = {
        {"enclosed by 10", rect(10, 10, 90, 90), {}},
        {"enclosed by 5 on one side", rect(5, 10, 50, 50), {5.0}},
        {"half outside", rect(80, 40, 120, 60), {0.0}},
        {"touching the metal only", rect(100, 40, 140, 60), {}},
        {"no metal near", rect(500, 500, 540, 540), {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Cell c("c");
        c.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
        c.add_shape_unchecked(2, 0, k.via);
        const auto v = foundry(c, rule);
        EXPECT_EQ(actuals(v), k.actual);
        for (const Violation& x : v) {
            EXPECT_EQ(x.deficit_dbu, 10.0 - x.actual_dbu);
            EXPECT_EQ(x.location.other_layer, std::optional<LayerId>(B));
        }
    }
    // Metal drawn as two abutting halves encloses as one.
    Cell halves("c");
    halves.add_shape_unchecked(1, 0, rect(0, 0, 50, 100));
    halves.add_shape_unchecked(1, 0, rect(50, 0, 100, 100));
    halves.add_shape_unchecked(2, 0, rect(30, 30, 70, 70));
    EXPECT_TRUE(foundry(halves, rule).empty());
}

TEST(FoundryAreaAndNotch, CheckedWhereTheClassicReadingSkips) {
    const DRCRule area = DRCRule{"A", RuleKind::min_area(4000), RuleScope::intra_layer(A), Severity::Error};
    const DRCRule notch = DRCRule{"N", RuleKind::min_notch(60), RuleScope::intra_layer(A), Severity::Error};
    Cell c("c");
    c.add_shape_unchecked(1, 0, rect(-1000, 0, -950, 50));    // 2500: too small
    c.add_shape_unchecked(1, 0, rect(1000, 0, 1050, 50));     // with the next, one island of 5000
    c.add_shape_unchecked(1, 0, rect(1050, 0, 1100, 50));
    c.add_shape_unchecked(1, 0, u_shape(40));                  // a notch of 40
    const auto va = foundry(c, area);
    ASSERT_EQ(actuals(va), (std::vector<double>{2500.0}));
    EXPECT_EQ(va[0].deficit_dbu, 1500.0);
    EXPECT_EQ(va[0].message, "area 2500 DBU² on layer L1:0 (min 4000)");
    const auto vn = foundry(c, notch);
    ASSERT_EQ(actuals(vn), (std::vector<double>{40.0}));
    EXPECT_EQ(vn[0].message, "notch 40.00 DBU on layer L1:0 (min 60)");
    // Classic: both skipped with their reasons.
    const auto r = drc::checks::run_drc(c, deck(area, tech::RuleReading::Classic));
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].reason, "MinArea check not yet implemented");
    EXPECT_TRUE(drc::checks::run_drc(c, deck(area, tech::RuleReading::Foundry)).skipped.empty());
    // Two islands 40 apart are a spacing matter, not a notch.
    Cell two("c");
    two.add_shape_unchecked(1, 0, rect(0, 0, 100, 100));
    two.add_shape_unchecked(1, 0, rect(140, 0, 240, 100));
    EXPECT_TRUE(foundry(two, notch).empty());
}

TEST(FoundryInsertionCheck, NewFindingsAreThoseOfTheReading) {
    // A contact dropped on its poly: new findings under the classic reading
    // (distance 0), none under the foundry one; a second poly 30 away is a
    // finding under both.
    for (tech::RuleReading reading : {tech::RuleReading::Foundry, tech::RuleReading::Classic}) {
        const tech::Technology t = deck(DRCRule::min_spacing_inter("PC", A, B, 90), reading);
        Cell c("c");
        drc::InsertionChecker checker;
        EXPECT_TRUE(checker.insert_and_check(c, t, A, rect(0, 0, 200, 100)).empty());
        const auto on_poly = checker.insert_and_check(c, t, B, rect(150, 20, 230, 80));
        EXPECT_EQ(on_poly.empty(), reading == tech::RuleReading::Foundry);
        const auto near = checker.insert_and_check(c, t, A, rect(260, 0, 460, 100));
        ASSERT_FALSE(near.empty());
        EXPECT_EQ(near.back().actual_dbu, 30.0);
    }
}

// Clusters whose members are all boxes at least the width wide both ways
// skip the opening and the corner probe (and a box island the neck search):
// on random such clusters (offset blocks, corner joints, boxes given with
// a closing corner) the full procedure finds nothing there indeed.
TEST(FoundryWidth, UnionsOfWideBoxesHaveNoNarrowPart) {
    constexpr uint32_t w = 100;
    std::mt19937 rng(20);
    std::uniform_int_distribution<int> pos(0, 900), side(int(w), 3 * int(w));
    size_t shaped = 0;
    for (int round = 0; round < 40; ++round) {
        std::vector<geo::PolygonF64> boxes;
        for (int i = 0; i < 8; ++i) {
            const double x = pos(rng), y = pos(rng), sx = side(rng), sy = side(rng);
            std::vector<geo::Vector2> v{{x, y}, {x + sx, y}, {x + sx, y + sy}, {x, y + sy}};
            if (i % 2) v.push_back(v[0]);
            boxes.emplace_back(std::move(v), geo::PolygonKind::Unclassified);
        }
        const drc::checks::Islands islands = drc::checks::unite_islands(boxes);
        for (const drc::checks::ClusterNote& note : islands.notes) EXPECT_GE(note.box_width, double(w));
        for (const geo::PolygonWithHolesF64& island : islands.regions) {
            EXPECT_TRUE(drc::checks::check_min_width_regions(std::span(&island, 1), w).empty());
            shaped += island.outer.vertices().size() > 5;
        }
    }
    EXPECT_GT(shaped, 20u);  // most rounds merge boxes into shaped islands
    // A box that is not wide (or not a box) takes the cluster out of the
    // shortcut.
    const std::vector<geo::PolygonF64> mixed{
        geo::PolygonF64({{0, 0}, {200, 0}, {200, 200}, {0, 200}}, geo::PolygonKind::Unclassified),
        geo::PolygonF64({{150, 0}, {250, 0}, {250, 99}, {150, 99}}, geo::PolygonKind::Unclassified)};
    EXPECT_EQ(drc::checks::unite_islands(mixed).notes, (std::vector<drc::checks::ClusterNote>{{99.0, false}}));
    // Wide blocks meeting at a corner still have their neck across the
    // joint, which the neck search finds.
    Cell joint("c");
    joint.add_shape_unchecked(1, 0, rect(0, 0, 200, 200));
    joint.add_shape_unchecked(1, 0, rect(180, 180, 380, 380));
    const auto v = foundry(joint, DRCRule::min_width("W", A, w));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_NEAR(v[0].actual_dbu, 20 * std::sqrt(2.0), 1e-6);
}

// A lone thin box (a polygon, listed with or without its closing corner,
// either way round) has its region built directly: exactly the region the
// full procedure finds in its island.
TEST(FoundryWidth, ALoneThinBoxIsItsFullProcedureRegion) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(-5000, 5000), side(20, 600);
    size_t direct = 0;
    for (const uint32_t w : {50u, 100u, 333u}) {
        for (int round = 0; round < 150; ++round) {
            const double x = pos(rng), y = pos(rng), sx = side(rng), sy = side(rng);
            std::vector<geo::Vector2> v{{x, y}, {x + sx, y}, {x + sx, y + sy}, {x, y + sy}};
            if (round % 2) std::reverse(v.begin(), v.end());
            if (round % 3) v.push_back(v[0]);
            const std::vector<geo::PolygonF64> box{geo::PolygonF64(v, geo::PolygonKind::Unclassified)};
            const drc::checks::Islands islands = drc::checks::unite_islands(box);
            ASSERT_EQ(islands.regions.size(), 1u);
            ASSERT_TRUE(islands.notes[0].lone);
            const std::optional<geo::PolygonF64> outline = drc::checks::lone_thin_box_outline(islands.regions[0].outer, w);
            if (!outline) continue;
            ++direct;
            const std::vector<geo::PolygonF64> full = drc::checks::check_min_width_regions(islands.regions, w);
            ASSERT_EQ(full.size(), 1u) << x << " " << y << " " << sx << " " << sy << " w " << w;
            EXPECT_EQ(full[0].vertices(), outline->vertices()) << x << " " << y << " " << sx << " " << sy << " w " << w;
        }
    }
    EXPECT_GT(direct, 100u);
}
