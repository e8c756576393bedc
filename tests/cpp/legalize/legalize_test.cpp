// The drivers: documented cases and properties on random targets (inward
// results lie inside, outward results contain the target, corners on the
// grid, no result narrower than the minimum width, determinism).
#include <gtest/gtest.h>

#include <random>

#include "geo/boolean_f64.hpp"
#include "legalize/legalize.hpp"
#include "legalize/prepared_target.hpp"
#include "legalize/quadtree.hpp"
#include "legalize/tip_filter.hpp"
#include "legalize/violation_loop.hpp"
#include "legalize/width_regions.hpp"
#include "random_targets.hpp"
#include "util/warning_sink.hpp"

using namespace qel;
using namespace qel::legalize;
using geo::PolygonKind;
using VV = std::vector<Vector2>;

namespace {

PolygonF64 poly(VV v) { return PolygonF64(std::move(v), PolygonKind::Unclassified); }
PolygonF64 rect(double x0, double y0, double x1, double y1) { return poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

double area_of(std::span<const PolygonF64> ps) {
    // Contours of a boolean result: outers and holes wound oppositely.
    double a = 0;
    for (const auto& p : ps) a += p.signed_area();
    return std::fabs(a);
}

double area_outside(std::span<const PolygonF64> a, std::span<const PolygonF64> b) {
    auto d = geo::difference_f64(a, b);
    EXPECT_TRUE(d.has_value());
    return d ? area_of(*d) : 1e300;
}

// Distance from a point to the nearest edge of the polygon (rounding a
// vertex that lies on the outline moves it by at most half a DBU per axis).
double distance_to_outline(const PolygonF64& p, Vector2 q) {
    double best = 1e300;
    const auto& v = p.vertices();
    for (size_t i = 0; i < v.size(); ++i) {
        const Vector2 a = v[i], d = v[(i + 1) % v.size()] - a;
        const double t = std::clamp((q - a).dot(d) / std::max(d.length_squared(), 1e-300), 0.0, 1.0);
        best = std::min(best, (q - (a + d * t)).length());
    }
    return best;
}

LegalizeConfig config(uint32_t step, uint32_t grid, std::optional<uint32_t> w = {}, bool outward = false) {
    LegalizeConfig c = *LegalizeConfig::make(step, grid);
    c.min_width = w;
    c.outward = outward;
    return c;
}

std::vector<VV> vertices_of(const std::vector<PolygonF64>& ps) {
    std::vector<VV> out;
    for (const auto& p : ps) out.push_back(p.vertices());
    return out;
}

// A 200 x 200 square with a finger 20 wide and 100 long on its right side.
PolygonF64 finger() {
    return poly({{0, 0}, {200, 0}, {200, 90}, {300, 90}, {300, 110}, {200, 110}, {200, 200}, {0, 200}});
}

TEST(LegalizePolygon, DocumentedCases) {
    EXPECT_FALSE(legalize_polygon(poly({{0, 0}, {10, 0}}), config(4, 1)));
    EXPECT_FALSE(legalize_polygon(poly({}), config(4, 1)));
    // Smaller than one step: nothing covered.
    EXPECT_FALSE(legalize_polygon(rect(0, 0, 3, 3), config(4, 1)));
    const auto inward = legalize_polygon(rect(0, 0, 10, 10), config(4, 1));
    ASSERT_TRUE(inward);
    EXPECT_DOUBLE_EQ(area_of(*inward), 64);
    const auto outward = legalize_polygon(rect(0, 0, 10, 10), config(4, 1, {}, true));
    ASSERT_TRUE(outward);
    EXPECT_DOUBLE_EQ(area_of(*outward), 64 + 4 * 16 + 8);
    // The mended root: a target from 5 to 21 on a grid of 4 is covered all
    // the way to 21.
    const PolygonF64 t = rect(5, 5, 21, 21);
    const auto covered = legalize_polygon(t, config(4, 4, {}, true));
    ASSERT_TRUE(covered);
    EXPECT_EQ(area_outside(std::span(&t, 1), *covered), 0);
    // A configuration no tiling can honour (grid 0 from a technology).
    LegalizeConfig zero = config(4, 1);
    zero.grid_size = 0;
    EXPECT_FALSE(legalize_polygon(rect(0, 0, 100, 100), zero));
}

TEST(LegalizePolygon, NarrowFingerIsRepaired) {
    // The finger is narrower than the 60 minimum width: without a width the
    // tiling keeps it, with one the repair removes it and the square stays.
    const PolygonF64 target = finger();
    const auto plain = legalize_polygon(target, config(8, 1));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(result_width_regions(*plain, 60).empty());
    EXPECT_GT(area_of(*plain), 40000);
    const auto repaired = legalize_polygon(target, config(8, 1, 60));
    ASSERT_TRUE(repaired);
    EXPECT_TRUE(result_width_regions(*repaired, 60).empty());
    EXPECT_EQ(area_outside(*repaired, std::span(&target, 1)), 0);
    const PolygonF64 square = rect(0, 0, 200, 200);
    EXPECT_EQ(area_outside(*repaired, std::span(&square, 1)), 0);
    EXPECT_EQ(area_outside(std::span(&square, 1), *repaired), 0);
}

TEST(RepairViolations, StopsAndLimits) {
    const PolygonF64 target = finger();
    const PreparedTarget prepared(target);
    Blocks blocks = quadtree_subdivide(prepared, 8, 1);
    filter_tip_triangles(blocks, 1);
    const auto merged = merge_and_clip(blocks, prepared);
    // No rounds at all: the merged input comes back.
    LegalizeConfig none = config(8, 1, 60);
    none.max_iterations = 0;
    EXPECT_EQ(vertices_of(repair_violations(blocks, merged, prepared, 60, none)), vertices_of(merged));
    // One round: the finger's blocks change once, the result is re-merged.
    LegalizeConfig one = config(8, 1, 60);
    one.max_iterations = 1;
    const auto after_one = repair_violations(blocks, merged, prepared, 60, one);
    EXPECT_LT(area_of(after_one), area_of(merged));
    // Violations nowhere near any block change nothing: the loop stops and
    // returns the result it was given, though violations remain.
    const PolygonF64 far = rect(10000, 10000, 10010, 10500);
    const PreparedTarget far_target(far);
    const std::vector<PolygonF64> thin{far};
    EXPECT_EQ(vertices_of(repair_violations(blocks, thin, far_target, 60, config(8, 1, 60))), vertices_of(thin));
    // Prune with w = 0 returns its input.
    EXPECT_EQ(prune_blocks_for_target_violations(blocks, prepared, 0, config(8, 1)).size(), blocks.size());
}

// Inward results lie inside the target, outward results contain it, every
// corner lies on the grid after rounding (inward: or on the target's outline,
// where the final clip to the target cut a block that the coverage test
// passed because the outline enters it exactly through its corners), no
// polygon is narrower than the minimum width, and a second run gives the
// same polygons.
TEST(LegalizePolygon, PropertiesOnRandomTargets) {
    std::mt19937 rng(23);
    int legal_inward = 0;
    for (int trial = 0; trial < 24; ++trial) {
        const int snap = trial % 3 == 0 ? 4 : 1;
        const PolygonF64 target = oracle::random_star(rng, 8 + trial * 3, 120 + 10 * (trial % 5), snap);
        if (target.vertices().size() < 3) continue;
        const uint32_t grid = 1u << (trial % 3), step = grid << (1 + trial % 3);
        const std::optional<uint32_t> w = trial % 2 ? std::optional<uint32_t>(12 + trial) : std::nullopt;
        for (bool outward : {false, true}) {
            const LegalizeConfig cfg = config(step, grid, outward ? std::nullopt : w, outward);
            const auto result = legalize_polygon(target, cfg);
            const std::string what = "trial " + std::to_string(trial) + (outward ? " outward" : " inward");
            if (outward) {
                ASSERT_TRUE(result) << what;
                EXPECT_LT(area_outside(std::span(&target, 1), *result), 1e-6) << what;
            } else if (result) {
                ++legal_inward;
                EXPECT_LT(area_outside(*result, std::span(&target, 1)), 1e-6) << what;
            }
            if (!result) continue;
            for (const auto& p : *result) {
                for (const geo::Vertex& v : p.to_vertex_list()) {
                    const bool on_grid = v.x % static_cast<int32_t>(grid) == 0 && v.y % static_cast<int32_t>(grid) == 0;
                    const bool on_target = !outward && distance_to_outline(target, Vector2::from(v)) <= 0.71;
                    EXPECT_TRUE(on_grid || on_target) << what << " (" << v.x << "," << v.y << ")";
                }
                if (cfg.min_width) {
                    EXPECT_GE(p.aabb().max.x - p.aabb().min.x, static_cast<int32_t>(*cfg.min_width)) << what;
                    EXPECT_GE(p.aabb().max.y - p.aabb().min.y, static_cast<int32_t>(*cfg.min_width)) << what;
                }
            }
            const auto again = legalize_polygon(target, cfg);
            ASSERT_TRUE(again);
            EXPECT_EQ(vertices_of(*again), vertices_of(*result)) << what;
        }
    }
    EXPECT_GT(legal_inward, 15);
}

TEST(LegalizeCellLayer, ReplacesOneLayerAndCopiesTheRest) {
    library::Cell cell("top");
    const ids::LayerId m1{1, 0}, m2{2, 0};
    cell.add_shape_unchecked(m1, geo::Shape(geo::Polygon(std::vector<geo::Vertex>{{0, 0}, {100, 0}, {0, 100}})));
    cell.add_shape_unchecked(m1, geo::Shape(geo::Rectangle({500, 500}, {502, 502})));  // collapses
    cell.add_shape_unchecked(m2, geo::Shape(geo::Rectangle({0, 0}, {5, 7})));
    tech::Technology tech;
    const library::Cell out = legalize_cell_layer(cell, m1, tech, config(8, 2));
    EXPECT_EQ(out.name, "top");
    ASSERT_NE(out.layer(m1), nullptr);
    ASSERT_EQ(out.layer(m1)->shapes().size(), 1u);
    const geo::Polygon* p = out.layer(m1)->shapes()[0].polygon();
    ASSERT_NE(p, nullptr);
    for (const geo::Vertex& v : p->vertices()) EXPECT_TRUE(v.x % 2 == 0 && v.y % 2 == 0);
    ASSERT_NE(out.layer(m2), nullptr);
    ASSERT_EQ(out.layer(m2)->shapes().size(), 1u);
    EXPECT_EQ(out.layer(m2)->shapes()[0].aabb(), (geo::AABB{{0, 0}, {5, 7}}));
    EXPECT_TRUE(out.instances().empty());
    EXPECT_EQ(cell.layer(m1)->shapes().size(), 2u);  // the input is unchanged
}

}  // namespace
