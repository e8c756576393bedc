// Merging blocks and fixing violations: the documented cases, and the
// indexed fix against the plain one on random tilings.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "errors/internal_error.hpp"
#include "geo/boolean_f64.hpp"
#include "geo/pip.hpp"
#include "legalize/quadtree.hpp"
#include "legalize/violation_loop.hpp"
#include "random_targets.hpp"

using namespace qel;
using namespace qel::legalize;
using geo::PolygonKind;
using VV = std::vector<Vector2>;

namespace {

PolygonF64 poly(VV v) { return PolygonF64(std::move(v), PolygonKind::Unclassified); }
PolygonF64 rect(double x0, double y0, double x1, double y1) { return poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

double total_area(const std::vector<PolygonF64>& ps) {
    double a = 0;
    for (const auto& p : ps) a += p.signed_area();
    return a;
}

std::vector<VV> vertices_of(const Blocks& blocks) {
    std::vector<VV> out;
    for (const auto& b : blocks) out.push_back(b.vertices());
    return out;
}

LegalizeConfig config(uint32_t step, uint32_t grid) { return *LegalizeConfig::make(step, grid); }

TEST(MergeBlocks, UnitesSquaresInChunks) {
    EXPECT_TRUE(merge_blocks({}).empty());
    const auto two = merge_blocks({square_block(0, 0, 4), square_block(4, 0, 4)});
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].aabb(), (geo::AABB{{0, 0}, {8, 4}}));
    EXPECT_DOUBLE_EQ(std::fabs(two[0].signed_area()), 32);

    // 4500 unit squares: chunks of 2000, 2000 and 500, then one more union.
    Blocks grid;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 45; ++x) grid.push_back(square_block(x, y, 1));
    const auto rectangle = merge_blocks(grid);
    ASSERT_EQ(rectangle.size(), 1u);
    EXPECT_EQ(rectangle[0].vertices().size(), 4u);
    EXPECT_EQ(rectangle[0].aabb(), (geo::AABB{{0, 0}, {45, 100}}));
    EXPECT_DOUBLE_EQ(std::fabs(rectangle[0].signed_area()), 4500);
}

TEST(MergeBlocks, OutlinesOfTouchingTiles) {
    // Two squares meeting at one corner stay two contours.
    auto corner = merge_blocks({square_block(0, 0, 4), square_block(4, 4, 4)});
    ASSERT_EQ(corner.size(), 2u);
    EXPECT_DOUBLE_EQ(corner[0].signed_area() + corner[1].signed_area(), 32);
    // A ring of eight squares: the outer contour counter-clockwise, the
    // hole clockwise.
    Blocks ring;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            if (x != 1 || y != 1) ring.push_back(square_block(4 * x, 4 * y, 4));
    auto r = merge_blocks(ring);
    ASSERT_EQ(r.size(), 2u);
    std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.signed_area() > b.signed_area(); });
    EXPECT_DOUBLE_EQ(r[0].signed_area(), 144);
    EXPECT_DOUBLE_EQ(r[1].signed_area(), -16);
    // A square and the two halves of its neighbour, and a half alone.
    auto halves = merge_blocks({square_block(0, 0, 4), make_leaf_triangles(4, 0, 4)[0], make_leaf_triangles(4, 0, 4)[1],
                                make_leaf_triangles(20, 0, 4)[3]});
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_DOUBLE_EQ(total_area(halves), 32 + 8);
    // Overlapping half-squares of one cell (as the repair emits them).
    auto four = merge_blocks({make_leaf_triangles(0, 0, 4)[0], make_leaf_triangles(0, 0, 4)[2],
                              make_leaf_triangles(0, 0, 4)[3], square_block(4, 0, 4)});
    ASSERT_EQ(four.size(), 1u);
    EXPECT_DOUBLE_EQ(total_area(four), 32);  // T3 and T4 fill the cell
}

// Membership in a merged result: outer contours wind +1, holes -1.
bool in_result(const std::vector<PolygonF64>& contours, double x, double y) {
    int winding = 0;
    for (const auto& c : contours) {
        const auto& v = c.vertices();
        for (size_t i = 0; i < v.size(); ++i) {
            const Vector2 a = v[i], b = v[(i + 1) % v.size()];
            const double side = (b - a).cross(Vector2{x, y} - a);
            if (a.y <= y && b.y > y && side > 0) ++winding;
            if (a.y > y && b.y <= y && side < 0) --winding;
        }
    }
    return winding != 0;
}

bool in_any(const Blocks& blocks, double x, double y) {
    for (const auto& b : blocks)
        if (geo::point_in_polygon(b.vertices(), x, y, 0)) return true;
    return false;
}

// The merged outline covers exactly the blocks (and, clipped, exactly the
// blocks within the target), holes kept as holes; the area agrees with the
// boolean procedure's. Points sit off every grid line, away from outlines.
TEST(MergeBlocks, CoversExactlyTheBlocks) {
    std::mt19937 rng(29);
    for (int trial = 0; trial < 30; ++trial) {
        const PolygonF64 target_poly = oracle::random_star(rng, 5 + trial * 2, 90, trial % 2 ? 4 : 1);
        if (target_poly.vertices().size() < 3) continue;
        const PreparedTarget target(target_poly);
        Blocks blocks = trial % 3 == 0 ? quadtree_subdivide_outer(target, 4, 1) : quadtree_subdivide(target, 8, 1);
        std::uniform_real_distribution<double> c(-90, 90);
        for (int k = 0; k < 3; ++k) {
            const double x = c(rng), y = c(rng);
            blocks = apply_fix(std::move(blocks), rect(x, y, x + 3.5, y + 9), target, config(8, 1), FixMode::Repair)
                         .blocks;
        }
        const auto merged = merge_blocks(blocks);
        EXPECT_NEAR(total_area(merged), total_area(merge_blocks_by_boolean(blocks)), 1e-6) << trial;
        const auto clipped = merge_and_clip(blocks, target);
        std::uniform_int_distribution<int> q(-400, 400);
        for (int k = 0; k < 600; ++k) {
            const double x = q(rng) / 4.0 + 0.1234, y = q(rng) / 4.0 + 0.0567;
            const bool in_blocks = in_any(blocks, x, y);
            EXPECT_EQ(in_result(merged, x, y), in_blocks) << trial << " at " << x << "," << y;
            EXPECT_EQ(in_result(clipped, x, y), in_blocks && geo::point_in_polygon(target_poly.vertices(), x, y, 0))
                << trial << " at " << x << "," << y;
        }
    }
}

TEST(MergeBlocks, DegenerateBlockIsAnInternalError) {
    Blocks blocks;
    for (int i = 0; i < 2500; ++i) blocks.push_back(square_block(i, 0, 1));
    blocks[2100] = poly({{0, 0}, {1, 0}});  // index 100 of the second chunk
    try {
        merge_blocks(blocks);
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_NE(std::string(e.what()).find("shape 100 has 2 vertices"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("geo::boolean::degenerate_polygon"), std::string::npos);
    }
    blocks[2100] = poly({{0, 0}, {NAN, 0}, {1, 1}});
    EXPECT_THROW(merge_blocks(blocks), InternalError);
}

TEST(MergeAndClip, ClipsToTheTarget) {
    // Outward blocks of a triangle clipped back to it: the triangle itself.
    const PolygonF64 tri = poly({{0, 0}, {10, 0}, {0, 7}});
    const PreparedTarget prepared(tri);
    const auto clipped = merge_and_clip(quadtree_subdivide_outer(tri, 4, 1), prepared);
    ASSERT_EQ(clipped.size(), 1u);
    // The blocks the hypotenuse crosses are clipped one by one; their
    // crossings are rounded to the boolean engine's 2^-16 DBU.
    EXPECT_NEAR(std::fabs(clipped[0].signed_area()), 35, 1e-3);
    EXPECT_TRUE(merge_and_clip({}, prepared).empty());
}

TEST(ApplyFix, DocumentedCases) {
    const PreparedTarget target(rect(0, 0, 64, 64));
    const auto cfg = config(16, 1);
    // A violation touching no block (sharing an edge is not overlap).
    Blocks blocks{square_block(0, 0, 16), make_leaf_triangles(16, 0, 16)[0]};
    auto r = apply_fix(blocks, rect(32, 0, 40, 8), target, cfg, FixMode::Repair);
    EXPECT_FALSE(r.changed);
    EXPECT_EQ(vertices_of(r.blocks), vertices_of(blocks));
    // A triangle overlapping the violation disappears.
    r = apply_fix(blocks, rect(30, 1, 31, 2), target, cfg, FixMode::Repair);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(vertices_of(r.blocks), vertices_of({square_block(0, 0, 16)}));
    // A finest square overlapping it is replaced by the halves avoiding it:
    // a violation in the lower-right corner of (0,0,1) leaves T2 (repair
    // and prune agree here, only one half is usable).
    const auto unit = config(1, 1);
    for (FixMode mode : {FixMode::Repair, FixMode::Prune}) {
        r = apply_fix({square_block(0, 0, 1)}, rect(0.75, 0, 1, 0.25), target, unit, mode);
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(vertices_of(r.blocks), vertices_of({make_leaf_triangles(0, 0, 1)[1]}));
    }
    // A violation on the middle of the bottom edge: repair keeps T2 and T3
    // (overlapping halves), prune keeps the better pair's usable half, T2.
    r = apply_fix({square_block(0, 0, 1)}, rect(0.4, 0, 0.6, 0.1), target, unit, FixMode::Repair);
    EXPECT_EQ(vertices_of(r.blocks), vertices_of({make_leaf_triangles(0, 0, 1)[1], make_leaf_triangles(0, 0, 1)[2]}));
    r = apply_fix({square_block(0, 0, 1)}, rect(0.4, 0, 0.6, 0.1), target, unit, FixMode::Prune);
    EXPECT_EQ(vertices_of(r.blocks), vertices_of({make_leaf_triangles(0, 0, 1)[1]}));
}

TEST(ApplyFix, ExplodesOnlyNearTheViolation) {
    // A 16x16 square, grid 1 and no explode size: refined down to 1x1
    // cells around a small violation at its lower-left corner, while the
    // rest stays in large squares.
    const PreparedTarget target(rect(0, 0, 64, 64));
    const auto r = apply_fix({square_block(0, 0, 16)}, rect(0, 0, 0.5, 0.5), target, config(16, 1), FixMode::Repair);
    ASSERT_TRUE(r.changed);
    double area = 0;
    int unit_cells = 0, large = 0;
    for (const auto& b : r.blocks) {
        const auto& box = b.aabb();
        const int side = box.max.x - box.min.x;
        if (b.vertices().size() == 4) area += side * side;
        if (side == 1) {
            ++unit_cells;
            EXPECT_LE(box.max.x, 2);  // the finest cells are next to the violation
            EXPECT_LE(box.max.y, 2);
        }
        if (side == 8) ++large;
        EXPECT_FALSE(geo::polygons_overlap_f64(b, rect(0, 0, 0.5, 0.5)));
    }
    EXPECT_EQ(large, 3);  // three of the four 8x8 quadrants untouched
    EXPECT_GE(unit_cells, 3);
    EXPECT_LE(unit_cells, 8);
    // Everything but the violated unit cell's lost half is still covered.
    EXPECT_DOUBLE_EQ(std::fabs(total_area(merge_blocks(r.blocks))), 256 - 0.5);
    // With an explode size of 4 the finest cells are 4x4.
    const auto r4 = apply_fix({square_block(0, 0, 16)}, rect(0, 0, 0.5, 0.5), target,
                              *config(16, 1).with_min_explode_size(4), FixMode::Repair);
    for (const auto& b : r4.blocks) EXPECT_GE(b.aabb().max.x - b.aabb().min.x, 4);
}

// The indexed fix gives the plain fix's block list, fix after fix.
TEST(ApplyFix, IndexedAgreesWithPlain) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 20; ++trial) {
        const PolygonF64 target_poly = oracle::random_star(rng, 5 + trial, 80, trial % 2 ? 4 : 1);
        if (target_poly.vertices().size() < 3) continue;
        const PreparedTarget target(target_poly);
        const auto cfg = config(8, 1);
        Blocks plain = quadtree_subdivide(target, 8, 1);
        BlockStore store(plain);
        std::uniform_real_distribution<double> c(-100, 100), s(0.5, 12);
        for (int k = 0; k < 8; ++k) {
            const double x = c(rng), y = c(rng);
            const PolygonF64 v = rect(x, y, x + s(rng), y + s(rng));
            const FixMode mode = k % 2 ? FixMode::Prune : FixMode::Repair;
            auto r = apply_fix(std::move(plain), v, target, cfg, mode);
            EXPECT_EQ(apply_fix(store, v, target, cfg, mode), r.changed);
            plain = std::move(r.blocks);
            ASSERT_EQ(vertices_of(store.to_blocks()), vertices_of(plain)) << trial << "/" << k;
            EXPECT_EQ(store.size(), plain.size());
        }
    }
}

}  // namespace
