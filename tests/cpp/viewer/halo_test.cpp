#include <gtest/gtest.h>

#include "library/cell.hpp"
#include "tech/technology.hpp"
#include "viewer/halo.hpp"

using namespace qel::viewer;
using qel::rules::DRCRule;
using qel::geo::AABB;
using qel::geo::Rectangle;
using qel::library::Cell;
using qel::tech::RuleEntry;

namespace {

const LayerId kM1{31, 0}, kM2{32, 0}, kV1{50, 0};

TEST(DrcBoundedAabb, StartsFromOwnShapesAndGrowsByTheLargestHalo) {
    Cell cell("c");
    EXPECT_EQ(drc_bounded_aabb(cell, {}), AABB::empty());
    // Shapes added directly: cell_boundary stays empty, the box still exists.
    cell.add_shape_unchecked(kM1, Rectangle({0, 0}, {100, 50}));
    cell.add_shape_unchecked(kV1, Rectangle({20, 10}, {40, 30}));
    EXPECT_TRUE(cell.cell_boundary().empty());
    EXPECT_EQ(drc_bounded_aabb(cell, {}), (AABB{{0, 0}, {100, 50}}));

    std::vector<RuleEntry> rules{
        {DRCRule::min_spacing_intra("s1", kM1, 10), true},
        {DRCRule::min_spacing_intra("s1big", kM1, 30), false},  // disabled: ignored
        {DRCRule::min_spacing_inter("s12", kM2, kM1, 20), true},
        {DRCRule::min_enclosure("en", kM1, kV1, 200), true},  // grows the inner layer only
        {DRCRule::min_width("w", kM1, 500), true},
    };
    EXPECT_EQ(drc_bounded_aabb(cell, rules), (AABB{{-180, -190}, {240, 230}}));
    rules.pop_back();
    rules.pop_back();  // without the enclosure: M1 grows by max(10, 20)
    EXPECT_EQ(drc_bounded_aabb(cell, rules), (AABB{{-20, -20}, {120, 70}}));
}

TEST(OverlayEntries, SpacingAndEnclosureHalos) {
    qel::tech::Technology tech;
    tech.add_layer_def(kM1, "M1", qel::tech::LayerStyle::from_rgb(40, 90, 220, true, {}, "M1"));
    tech.add_layer_def(kV1, "V1", qel::tech::LayerStyle::from_rgb(240, 240, 240, true, {}, "V1"));
    ASSERT_TRUE(tech.add_rule(DRCRule::min_spacing_intra("M1.S", kM1, 100)));
    ASSERT_TRUE(tech.add_rule(DRCRule::min_spacing_inter("M1.M2.S", kM1, kM2, 50)));
    ASSERT_TRUE(tech.add_rule(DRCRule::min_enclosure("M1.EN.V1", kM1, kV1, 20)));
    ASSERT_TRUE(tech.add_rule(DRCRule::min_width("M1.W", kM1, 10)));
    ViewConfig styles;
    styles.insert_if_missing(kM1, tech.get_layer_def(kM1)->def.style);  // V1 has no style here

    Cell cell("c");
    cell.add_shape_unchecked(kM1, Rectangle({0, 0}, {1000, 500}));
    cell.add_shape_unchecked(kV1, Rectangle({100, 100}, {200, 200}));
    const auto entries = build_overlay_entries(cell, tech, styles);
    // M1: two spacing halos and the enclosure halo of V1 inside it; V1: the
    // inset of M1 where V1 must stay.
    ASSERT_EQ(entries.size(), 4u);
    const OverlayEntry* m1_spacing = nullptr;
    const OverlayEntry* m1_inter = nullptr;
    const OverlayEntry* m1_enclosure = nullptr;
    const OverlayEntry* v1_inset = nullptr;
    for (const auto& e : entries) {
        if (e.layer == kM1 && !e.enclosure && e.label == "M1") m1_spacing = &e;
        if (e.layer == kM1 && !e.enclosure && e.label == "L32:0") m1_inter = &e;
        if (e.layer == kM1 && e.enclosure) m1_enclosure = &e;
        if (e.layer == kV1) v1_inset = &e;
    }
    ASSERT_TRUE(m1_spacing && m1_inter && m1_enclosure && v1_inset);
    EXPECT_EQ(m1_spacing->color, tech.get_layer_def(kM1)->def.style.color);
    ASSERT_EQ(m1_spacing->polygons.size(), 1u);
    EXPECT_EQ(m1_spacing->polygons[0].aabb(), (AABB{{-100, -100}, {1100, 600}}));
    EXPECT_GT(m1_spacing->polygons[0].vertices().size(), 8u);  // rounded corners
    // The enclosure halo of V1 in M1: V1 grown (mitred) by 20, V1's colour
    // (grey without a style), labelled V1.
    ASSERT_EQ(m1_enclosure->polygons.size(), 1u);
    EXPECT_EQ(m1_enclosure->polygons[0].aabb(), (AABB{{80, 80}, {220, 220}}));
    EXPECT_EQ(m1_enclosure->label, "V1");
    EXPECT_EQ(m1_enclosure->color, qel::tech::LayerStyle::pack_color(220, 220, 220, 255));
    // On V1: M1 shrunk by 20, labelled M1, M1's colour.
    ASSERT_EQ(v1_inset->polygons.size(), 1u);
    EXPECT_EQ(v1_inset->polygons[0].aabb(), (AABB{{20, 20}, {980, 480}}));
    EXPECT_EQ(v1_inset->label, "M1");
    EXPECT_TRUE(v1_inset->enclosure);
    EXPECT_EQ(v1_inset->color, tech.get_layer_def(kM1)->def.style.color);

    // A ring-shaped halo keeps its hole: two separate rectangles close enough
    // to merge into a frame give an outer contour and a hole contour.
    Cell ring("ring");
    for (const Rectangle& r : {Rectangle({0, 0}, {1000, 100}), Rectangle({0, 900}, {1000, 1000}),
                               Rectangle({0, 0}, {100, 1000}), Rectangle({900, 0}, {1000, 1000})})
        ring.add_shape_unchecked(kM1, r);
    qel::tech::Technology spacing_only;
    ASSERT_TRUE(spacing_only.add_rule(DRCRule::min_spacing_intra("S", kM1, 100)));
    const auto ring_entries = build_overlay_entries(ring, spacing_only, styles);
    ASSERT_EQ(ring_entries.size(), 1u);
    ASSERT_EQ(ring_entries[0].polygons.size(), 2u);
    std::vector<AABB> boxes{ring_entries[0].polygons[0].aabb(), ring_entries[0].polygons[1].aabb()};
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), AABB{{-100, -100}, {1100, 1100}}), boxes.end());
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), AABB{{200, 200}, {800, 800}}), boxes.end());
}

TEST(SelectedShapeContext, RulesOfTheSelectedShapesLayer) {
    qel::tech::Technology tech;
    ASSERT_TRUE(tech.add_rule(DRCRule::min_spacing_inter("M2.M1.S", kM2, kM1, 30)));
    ASSERT_TRUE(tech.add_rule(DRCRule::min_enclosure("M2.EN.M1", kM2, kM1, 10)));
    ASSERT_TRUE(tech.add_rule(DRCRule::min_enclosure("M1.EN.V1", kM1, kV1, 5)));
    ASSERT_TRUE(tech.disable_rule("M1.EN.V1"));
    ViewConfig styles;
    styles.get_or_create(kM2);
    const auto groups = selected_shape_context(kM1, Rectangle({0, 0}, {100, 100}), tech, styles);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_FALSE(groups[0].enclosure);
    EXPECT_EQ(groups[0].label, "L32:0");  // M1 is the other layer: the rule's first layer labels it
    EXPECT_EQ(groups[0].color, Color::rgb(255, 230, 80));
    EXPECT_EQ(groups[0].polygons.at(0).aabb(), (AABB{{-30, -30}, {130, 130}}));
    EXPECT_TRUE(groups[1].enclosure);  // M1 inside M2: grown by 10 in M2's colour
    EXPECT_EQ(groups[1].color, Color::from_packed(styles.find(kM2)->color));
    EXPECT_EQ(groups[1].polygons.at(0).aabb(), (AABB{{-10, -10}, {110, 110}}));
    // The outer layer's view: the shape shrunk, a shape too small vanishes.
    const auto outer = selected_shape_context(kM2, Rectangle({0, 0}, {15, 15}), tech, styles);
    ASSERT_EQ(outer.size(), 2u);
    EXPECT_TRUE(outer[1].polygons.empty());
    EXPECT_EQ(outer[1].label, "L31:0");
}

}  // namespace
