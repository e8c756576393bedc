// The interaction cache: what the rebuild derives from each rule kind, its
// laziness, the enclosure complement, and the incremental update checked
// against a full rebuild (regions compared as point sets).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cache/enclosure_complement.hpp"
#include "cache/interaction_cache.hpp"
#include "cache/padding.hpp"
#include "geo/region_oracle.hpp"
#include "geo/indexed_shapes.hpp"

using namespace qel;
using geo::AABB;
using geo::Rectangle;
using geo::Shape;
using library::Cell;
using ids::LayerId;
using tech::Technology;

namespace {

// Three layers with datatype 0, named by layer number.
const LayerId L1{1, 0}, L2{2, 0}, L3{3, 0};

// Axis-aligned rectangle shape from corner (x0, y0) to (x1, y1).
Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }

Technology tech_with(std::vector<rules::DRCRule> rules) {
    Technology t;
    // A rejected rule fails the test without stopping it, and the remaining rules are still added.
    for (auto& r : rules) EXPECT_TRUE(t.add_rule(std::move(r)).has_value());
    return t;
}

// Returns the boundary cached on layer target for source, or null when either the layer or that
// entry is absent.
const library::InteractionBoundary* entry(const Cell& c, LayerId target, LayerId source) {
    const library::Layer* l = c.layer(target);
    if (!l) return nullptr;
    auto it = l->interactions.find(source);
    return it == l->interactions.end() ? nullptr : &it->second;
}

// Dereferences the layer unchecked, so callers pass only layers the cell has.
bool stamped(const Cell& c, LayerId id) { return c.layer(id)->built_cell_version.has_value(); }

// A 20 DBU spacing between L1 and L2 caches on L1 the L2 square grown by 20 on every side as
// forbidden, (0,0)-(100,100) to (-20,-20)-(120,120), with no required region.
TEST(InteractionCache, InterLayerSpacingForbidsTheGrownSource) {
    const Technology t = tech_with({rules::DRCRule::min_spacing_inter("S", L1, L2, 20)});
    Cell c("c");
    c.ensure_layer(L1);
    c.add_shape_unchecked(L2, R(0, 0, 100, 100));
    cache::rebuild_interaction_cache(c, t);
    const auto* e = entry(c, L1, L2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(region_oracle::xor_area(e->forbidden().shapes(), {R(-20, -20, 120, 120)}), 0.0);
    EXPECT_TRUE(e->required().empty());
    EXPECT_EQ(entry(c, L2, L1), nullptr);  // (1, 0) holds nothing
    EXPECT_TRUE(stamped(c, L1) && stamped(c, L2));
}

// An intra-layer rule creates no interaction entries, but the layer still records the rule
// revision and cell version it was built against.
TEST(InteractionCache, IntraLayerRulesOnlyStampTheLayers) {
    const Technology t = tech_with({rules::DRCRule::min_spacing_intra("S", L1, 20)});
    Cell c("c");
    c.add_shape_unchecked(L1, R(0, 0, 10, 10));
    cache::rebuild_interaction_cache(c, t);
    EXPECT_TRUE(c.layer(L1)->interactions.empty());
    EXPECT_EQ(c.layer(L1)->built_rule_revision, t.rule_revision());
    EXPECT_EQ(c.layer(L1)->built_cell_version, c.version());
}

TEST(InteractionCache, RebuildIsLazyUntilRulesOrGeometryChange) {
    Technology t = tech_with({rules::DRCRule::min_spacing_inter("S", L1, L2, 20)});
    Cell c("c");
    c.add_shape_unchecked(L1, R(0, 0, 10, 10));
    c.add_shape_unchecked(L2, R(50, 0, 60, 10));
    cache::rebuild_interaction_cache(c, t);
    // Tamper with a cached region: a second rebuild must not look at it.
    c.layer(L1)->interactions[L3].merge_forbidden(std::vector<Shape>{R(0, 0, 1, 1)});
    // Neither the rules nor the geometry changed, so the rebuild leaves the tampered L3 entry in
    // place.
    cache::rebuild_interaction_cache(c, t);
    EXPECT_NE(entry(c, L1, L3), nullptr);

    ASSERT_TRUE(t.enable_rule("S").has_value());  // already enabled, but the revision moves on
    cache::rebuild_interaction_cache(c, t);
    // The moved revision forces a full rebuild, which drops the entry no rule asks for.
    EXPECT_EQ(entry(c, L1, L3), nullptr);
    EXPECT_EQ(c.layer(L1)->built_rule_revision, t.rule_revision());

    // The new shape changes the cell version. Each L2 square is grown by 20: (50,0)-(60,10) to
    // (30,-20)-(80,30) and (100,0)-(110,10) to (80,-20)-(130,30).
    c.add_shape_unchecked(L2, R(100, 0, 110, 10));
    cache::rebuild_interaction_cache(c, t);
    EXPECT_EQ(region_oracle::xor_area(entry(c, L1, L2)->forbidden().shapes(), {R(30, -20, 80, 30), R(80, -20, 130, 30)}),
              0.0);
}

// The complement is a ring: its inside is where inner shapes belong.
TEST(InteractionCache, EnclosureGivesARingAndARequiredRegion) {
    // With a 10 DBU enclosure of L2 by L1, the inner layer L2 gets a ring: the L1 square grown by
    // 10 minus it shrunk by 10, area 120² - 80² = 8000.
    const Technology t = tech_with({rules::DRCRule::min_enclosure("E", L1, L2, 10)});
    Cell c("c");
    c.add_shape_unchecked(L1, R(0, 0, 100, 100));
    c.add_shape_unchecked(L2, R(20, 20, 30, 30));
    cache::rebuild_interaction_cache(c, t);
    const auto* inner = entry(c, L2, L1);
    ASSERT_NE(inner, nullptr);
    const std::vector<Shape>& ring = inner->forbidden().shapes();
    EXPECT_EQ(region_oracle::union_area(ring), 120.0 * 120.0 - 80.0 * 80.0);
    // The four expected rectangles tile the ring without overlap: full-width top and bottom
    // strips, with side strips between them.
    EXPECT_EQ(region_oracle::xor_area(ring, {R(-10, -10, 110, 10), R(-10, 90, 110, 110), R(-10, 10, 10, 90),
                                        R(90, 10, 110, 90)}),
              0.0);
    for (const Shape& s : ring) EXPECT_FALSE(s.intersects(R(40, 40, 60, 60)));  // nothing inside the ring
    const auto* outer = entry(c, L1, L2);
    ASSERT_NE(outer, nullptr);
    // On the outer layer L1, the required region is the L2 square grown by 10, (20,20)-(30,30) to
    // (10,10)-(40,40).
    EXPECT_EQ(region_oracle::xor_area(outer->required().shapes(), {R(10, 10, 40, 40)}), 0.0);
}

TEST(EnclosureComplement, Cases) {
    geo::Boundary paths_only;
    // An outer boundary holding only a path still gives exactly one complement shape, checked here
    // by its box alone.
    paths_only.push(Shape(geo::Path({{0, 0}, {100, 0}}, 10, geo::EndStyle::Butt)));
    const auto whole = cache::enclosure_complement(paths_only, 5, AABB::empty());
    ASSERT_TRUE(whole.has_value());
    ASSERT_EQ(whole->shapes().size(), 1u);
    EXPECT_EQ(whole->shapes()[0].aabb(), (AABB{{-10, -10}, {110, 10}}));  // the path's padded box, grown

    // Empty input gives no complement, and two empty boxes give no clip rectangle.
    EXPECT_FALSE(cache::enclosure_complement(geo::Boundary(), 5, AABB::empty()).has_value());
    EXPECT_FALSE(cache::enclosure_clip_rect(AABB::empty(), AABB::empty(), 3).has_value());
    // Here the result is the first box grown by 3, listed counterclockwise from its min corner;
    // the second box does not widen it.
    const auto clip = cache::enclosure_clip_rect(AABB{{0, 0}, {10, 10}}, AABB{{50, 50}, {60, 60}}, 3);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->vertices(), (std::vector<geo::Vertex>{{-3, -3}, {13, -3}, {13, 13}, {-3, 13}}));
    // Growing INT32_MAX - 1 by 5 saturates at INT32_MAX instead of wrapping.
    const auto saturated = cache::enclosure_clip_rect(AABB{{0, 0}, {INT32_MAX - 1, 10}}, AABB::empty(), 5);
    EXPECT_EQ(saturated->aabb().max.x, INT32_MAX);

    // Two outer squares and a concave one: every shrunk outer stays free.
    geo::Boundary outer;
    outer.push(R(0, 0, 100, 100));
    outer.push(R(200, 0, 300, 100));
    outer.push(Shape(geo::Polygon(std::vector<geo::Vertex>{{0, 200}, {300, 200}, {300, 260}, {60, 260}, {60, 400}, {0, 400}})));
    const auto ring = cache::enclosure_complement(outer, 10, AABB::empty());
    ASSERT_TRUE(ring.has_value());
    // The free rectangles are each outer shape shrunk by 10. The concave polygon's inside splits
    // into a horizontal bar and a vertical leg.
    for (const Shape& free : {R(10, 10, 90, 90), R(210, 10, 290, 90), R(10, 210, 290, 250), R(10, 250, 50, 390)})
        for (const Shape& s : ring->shapes()) EXPECT_FALSE(s.intersects(free));
    // The outer union's box is (0,0)-(300,400); grown by 10 it is 320 × 420. The shrunk insides
    // add up to 2 × 80² + 280 × 40 + 40 × 140 = 29600.
    const double grown_box = 320.0 * 420.0;
    const double inside = 80.0 * 80.0 * 2 + 280.0 * 40.0 + 40.0 * 140.0;
    EXPECT_NEAR(region_oracle::union_area(ring->shapes()), grown_box - inside, 1e-6);
}

// The outer layer counts as the union of its shapes: abutting rectangles are
// one piece of metal, and a ring of metal keeps its hole (where an inner
// shape is not enclosed).
TEST(EnclosureComplement, ShrinksTheUnionOfTheOuterShapes) {
    // True when any complement shape meets inner, meaning inner would not be enclosed.
    const auto forbids = [](const geo::Boundary& region, const Shape& inner) {
        for (const Shape& s : region.shapes())
            if (s.intersects(inner)) return true;
        return false;
    };
    geo::Boundary abutting;
    abutting.push(R(0, 0, 100, 100));
    abutting.push(R(100, 0, 200, 100));
    const auto c1 = cache::enclosure_complement(abutting, 10, AABB::empty());
    ASSERT_TRUE(c1.has_value());
    // R(80,40,120,60) crosses the seam at x = 100 but stays within the shrunk union
    // (10,10)-(190,90).
    EXPECT_FALSE(forbids(*c1, R(80, 40, 120, 60)));  // across the seam
    // R(185,40,195,60) reaches x = 195, past the shrunk edge at 190.
    EXPECT_TRUE(forbids(*c1, R(185, 40, 195, 60)));
    // The union grown by 10 minus the union shrunk by 10 is 220 × 120 - 180 × 80 = 12000.
    EXPECT_NEAR(region_oracle::union_area(c1->shapes()), 220.0 * 120.0 - 180.0 * 80.0, 1e-6);

    geo::Boundary ring;
    for (const Shape& s : {R(0, 0, 300, 100), R(0, 200, 300, 300), R(0, 100, 100, 200), R(200, 100, 300, 200)})
        ring.push(s);
    const auto c2 = cache::enclosure_complement(ring, 10, AABB::empty());
    ASSERT_TRUE(c2.has_value());
    EXPECT_TRUE(forbids(*c2, R(120, 120, 180, 180)));   // in the ring's hole
    EXPECT_FALSE(forbids(*c2, R(20, 20, 80, 80)));      // in the metal
    // The ring shrunk by 10 is (10,10)-(290,290) minus the hole grown by 10, (90,90)-(210,210),
    // giving 280² - 120². The complement is the grown box 320² minus that.
    EXPECT_NEAR(region_oracle::union_area(c2->shapes()), 320.0 * 320.0 - (280.0 * 280.0 - 120.0 * 120.0), 1e-6);
}

// Against a bitmap oracle: a unit cell belongs to the erosion of the union
// of integer rectangles by m exactly when every cell within m of it (on both
// axes) is covered; the complement is the clip box minus the erosion.
TEST(EnclosureComplement, MatchesABitmapOracleOnRandomRectangles) {
    // A fixed seed makes every run check the same 25 cases.
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> pos(0, 60), len(4, 30), count(1, 10), margin(1, 5);
    for (int trial = 0; trial < 25; ++trial) {
        geo::Boundary outer;
        std::vector<AABB> boxes;
        for (int i = 0, n = count(rng); i < n; ++i) {
            const int x = pos(rng), y = pos(rng);
            boxes.push_back({{x, y}, {x + len(rng), y + len(rng)}});
            outer.push(R(boxes.back().min.x, boxes.back().min.y, boxes.back().max.x, boxes.back().max.y));
        }
        const int m = margin(rng);
        // The clip box is the outer union's box grown by m, which is the area the bitmap scan
        // walks.
        const AABB clip{{outer.aabb().min.x - m, outer.aabb().min.y - m}, {outer.aabb().max.x + m, outer.aabb().max.y + m}};
        const auto covered = [&](int x, int y) {  // the unit cell at (x, y)
            for (const AABB& b : boxes)
                if (b.min.x <= x && x + 1 <= b.max.x && b.min.y <= y && y + 1 <= b.max.y) return true;
            return false;
        };
        std::vector<Shape> want;  // runs of complement cells along each row
        for (int y = clip.min.y; y < clip.max.y; ++y)
            for (int x = clip.min.x; x < clip.max.x;) {
                // A cell is in the complement when any cell within m on both axes is uncovered, so
                // cells outside every rectangle count as well.
                const auto in_complement = [&](int cx) {
                    for (int dx = -m; dx <= m; ++dx)
                        for (int dy = -m; dy <= m; ++dy)
                            if (!covered(cx + dx, y + dy)) return true;
                    return false;
                };
                if (!in_complement(x)) {
                    ++x;
                    continue;
                }
                // Consecutive complement cells in a row merge into one rectangle, keeping the
                // expected shape list short.
                int end = x + 1;
                while (end < clip.max.x && in_complement(end)) ++end;
                want.push_back(R(x, y, end, y + 1));
                x = end;
            }
        // Even with an empty clip box, the result must equal the complement within the union grown
        // by m for the xor check to pass.
        const auto got = cache::enclosure_complement(outer, m, AABB::empty());
        ASSERT_TRUE(got.has_value());
        EXPECT_NEAR(region_oracle::xor_area(got->shapes(), want), 0.0, 1e-6) << "trial " << trial;
    }
}

TEST(InteractionCache, PaddingIsTheLargestSpacingNamingTheLayer) {
    // L1 is named by a (15) and b (40), so its padding is 40. The enclosure rule c does not count,
    // so L3 gets d's 7. A layer no rule names gets 0.
    Technology t = tech_with({rules::DRCRule::min_spacing_intra("a", L1, 15), rules::DRCRule::min_spacing_inter("b", L2, L1, 40),
                              rules::DRCRule::min_enclosure("c", L1, L3, 99), rules::DRCRule::min_spacing_inter("d", L2, L3, 7)});
    EXPECT_EQ(cache::spacing_padding(t, L1), 40);
    EXPECT_EQ(cache::spacing_padding(t, L3), 7);
    EXPECT_EQ(cache::spacing_padding(t, LayerId{9, 0}), 0);
    // A disabled rule drops out, so L1 falls back to a's 15.
    ASSERT_TRUE(t.disable_rule("b").has_value());
    EXPECT_EQ(cache::spacing_padding(t, L1), 15);
}

TEST(InteractionCache, InsertionRefillsItsOwnLayerAndPatchesTheOthers) {
    const Technology t = tech_with({rules::DRCRule::min_spacing_inter("S", L1, L2, 20),
                                    rules::DRCRule::min_spacing_intra("I", L1, 5)});
    Cell c("c");
    c.add_shape_unchecked(L1, R(0, 0, 10, 10));
    c.add_shape_unchecked(L2, R(100, 0, 110, 10));
    cache::rebuild_interaction_cache(c, t);
    c.layer(L1)->interactions[L3].merge_forbidden(std::vector<Shape>{R(0, 0, 1, 1)});  // no rule asks for it

    const Shape s = R(0, 50, 10, 60);
    // The shape is added to the cell first, and only then is the cache told about it.
    c.add_shape_unchecked(L1, s);
    cache::update_cache_for_new_shape(c, t, L1, s);
    // L1 is left unstamped and its stray L3 entry is gone, while L2 stays stamped and only its L1
    // entry is patched.
    EXPECT_FALSE(stamped(c, L1));
    EXPECT_TRUE(stamped(c, L2));
    EXPECT_EQ(entry(c, L1, L3), nullptr);
    // L1's entry for L2 is unchanged: (100,0)-(110,10) grown by 20.
    EXPECT_EQ(region_oracle::xor_area(entry(c, L1, L2)->forbidden().shapes(), {R(80, -20, 130, 30)}), 0.0);
    // The intra-layer entry holds each L1 square grown by 5, the new one included.
    EXPECT_EQ(region_oracle::xor_area(entry(c, L1, L1)->forbidden().shapes(), {R(-5, -5, 15, 15), R(-5, 45, 15, 65)}), 0.0);
    // L2's entry for L1 gains the new square grown by 20, (0,50)-(10,60) to (-20,30)-(30,80).
    EXPECT_EQ(region_oracle::xor_area(entry(c, L2, L1)->forbidden().shapes(), {R(-20, -20, 30, 30), R(-20, 30, 30, 80)}),
              0.0);
}

// Random insertions through the incremental update against a full rebuild
// of the same cell: as point sets, every inter-layer region agrees; the
// intra-layer region is the layer grown.
TEST(InteractionCache, IncrementalUpdateAgreesWithAFullRebuild) {
    const Technology t = tech_with({rules::DRCRule::min_spacing_inter("S12", L1, L2, 12),
                                    rules::DRCRule::min_spacing_intra("S1", L1, 6),
                                    rules::DRCRule::min_enclosure("E31", L3, L1, 4),
                                    rules::DRCRule::min_spacing_inter("S12b", L2, L1, 30)});
    std::mt19937 rng(3);
    // Layer numbers drawn from 1 to 3 map to L1, L2 and L3.
    std::uniform_int_distribution<int> pos(0, 600), size(5, 60), layer(1, 3);
    Cell c("c");
    // One seed shape per layer makes the first rebuild create every entry the rules ask for.
    for (LayerId l : {L1, L2, L3}) c.add_shape_unchecked(l, R(0, 0, 20, 20));
    cache::rebuild_interaction_cache(c, t);
    for (int i = 0; i < 60; ++i) {
        const int x = pos(rng), y = pos(rng);
        const Shape s = R(x, y, x + size(rng), y + size(rng));
        const LayerId l{static_cast<uint16_t>(layer(rng)), 0};
        c.add_shape_unchecked(l, s);
        cache::update_cache_for_new_shape(c, t, l, s);
    }
    // The last insertion on the outer layer leaves the inner layer's
    // complement deferred; settling computes it.
    c.add_shape_unchecked(L3, R(700, 700, 760, 760));
    cache::update_cache_for_new_shape(c, t, L3, R(700, 700, 760, 760));
    // Under E31, L1 is inner to L3, so its complement waits as pending and its forbidden region
    // reads empty until settled.
    ASSERT_TRUE(entry(c, L1, L3)->pending_complement().has_value());
    EXPECT_TRUE(entry(c, L1, L3)->forbidden().empty());
    cache::settle_pending(c);
    EXPECT_FALSE(entry(c, L1, L3)->pending_complement().has_value());
    // fresh is a copy with every build stamp cleared, so the rebuild cannot skip any layer.
    Cell fresh = c;
    for (const auto& [id, layer] : fresh.layers()) fresh.layer(id)->built_cell_version.reset();
    cache::rebuild_interaction_cache(fresh, t);
    // Every entry the full rebuild produces must exist in the incrementally updated cell and match
    // it as a point set, both forbidden and required.
    for (const auto& [target, layer] : fresh.layers())
        for (const auto& [source, want] : layer.interactions) {
            SCOPED_TRACE(::testing::Message() << target.layer << " <- " << source.layer);
            const auto* got = entry(c, target, source);
            ASSERT_NE(got, nullptr);
            EXPECT_NEAR(region_oracle::xor_area(got->forbidden().shapes(), want.forbidden().shapes()), 0.0, 1e-6);
            EXPECT_NEAR(region_oracle::xor_area(got->required().shapes(), want.required().shapes()), 0.0, 1e-6);
        }
    std::vector<Shape> grown;
    // Each L1 rectangle is grown by S1's 6, taking the first shape that offset returns.
    for (const Shape& s : c.layer(L1)->shapes()) grown.push_back(s.offset(6)[0]);
    EXPECT_NEAR(region_oracle::xor_area(entry(c, L1, L1)->forbidden().shapes(), grown), 0.0, 1e-6);
}

}  // namespace
