// Quadtree tiling: the documented cases, the root that covers the whole
// target, the indexed target against the kernel's plain tests, and the
// indexed tiling against the plain procedure on random targets.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "geo/boolean_f64.hpp"
#include "geo/coverage.hpp"
#include "geo/pip.hpp"
#include "legalize/quadtree.hpp"
#include "legalize/tip_filter.hpp"
#include "util/warning_sink.hpp"
#include "quadtree_reference.hpp"
#include "random_targets.hpp"

using namespace qel;
using namespace qel::legalize;
using geo::PolygonKind;
using VV = std::vector<Vector2>;

namespace qel::geo {
void PrintTo(const Vector2& v, std::ostream* os) { *os << "(" << v.x << "," << v.y << ")"; }
}  // namespace qel::geo

namespace {

PolygonF64 poly(VV v) { return PolygonF64(std::move(v), PolygonKind::Unclassified); }
PolygonF64 rect(double x0, double y0, double x1, double y1) { return poly({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

std::vector<VV> vertices_of(const Blocks& blocks) {
    std::vector<VV> out;
    for (const auto& b : blocks) out.push_back(b.vertices());
    return out;
}

// Empty when equal, else where and how the two block lists first differ.
std::string first_difference(const std::vector<VV>& a, const std::vector<VV>& b) {
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
        std::ostringstream os;
        os << "block " << i << " of " << a.size() << "/" << b.size() << ": ";
        for (const auto* l : {&a, &b}) {
            if (i < l->size())
                for (const Vector2& v : (*l)[i]) os << "(" << v.x << "," << v.y << ")";
            os << " vs ";
        }
        return os.str();
    }
    return "";
}

VV sq(double x, double y, double s) { return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}; }

TEST(Quadtree, LeafTrianglesInTableOrder) {
    const auto t = make_leaf_triangles(2, 4, 8);
    EXPECT_EQ(t[0].vertices(), (VV{{2, 4}, {10, 4}, {10, 12}}));
    EXPECT_EQ(t[1].vertices(), (VV{{10, 12}, {2, 12}, {2, 4}}));
    EXPECT_EQ(t[2].vertices(), (VV{{10, 4}, {10, 12}, {2, 12}}));
    EXPECT_EQ(t[3].vertices(), (VV{{2, 4}, {10, 4}, {2, 12}}));
    for (const auto& tri : t) EXPECT_GT(tri.signed_area(), 0);
}

TEST(Quadtree, DocumentedTilings) {
    struct Case {
        const char* what;
        PolygonF64 target;
        uint32_t step, grid;
        bool outward;
        std::vector<VV> blocks;
    };
    const Case cases[] = {
        {"covered root", rect(0, 0, 16, 16), 4, 1, false, {sq(0, 0, 16)}},
        {"inward 10x10", rect(0, 0, 10, 10), 4, 1, false, {sq(0, 0, 8)}},
        {"outward 10x10", rect(0, 0, 10, 10), 4, 1, true,
         // Upper-right quadrant first: its lower-left child (8,8) is the
         // corner cell; then the upper-left and lower-right quadrants.
         {{{8, 8}, {12, 8}, {8, 12}}, sq(4, 8, 4), sq(0, 8, 4), sq(8, 4, 4), sq(8, 0, 4), sq(0, 0, 8)}},
        {"right triangle", poly({{0, 0}, {8, 0}, {0, 8}}), 4, 1, false,
         {{{0, 4}, {4, 4}, {0, 8}}, {{4, 0}, {8, 0}, {4, 4}}, sq(0, 0, 4)}},
    };
    for (const Case& c : cases) {
        const Blocks b = c.outward ? quadtree_subdivide_outer(c.target, c.step, c.grid)
                                   : quadtree_subdivide(c.target, c.step, c.grid);
        EXPECT_EQ(vertices_of(b), c.blocks) << c.what;
        EXPECT_EQ(vertices_of(b), vertices_of(oracle::reference_subdivide(c.target, c.step, c.grid, c.outward)))
            << c.what;
    }
}

TEST(Quadtree, RootCoversTheWholeTarget) {
    // Snapping x = 5 down to the grid of 4 moves the corner to 4; the root
    // must still reach 21, so its side is 32, not 16.
    const auto root = root_cell(rect(5, 5, 21, 21).aabb(), 4, 4);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->x, 4);
    EXPECT_EQ(root->y, 4);
    EXPECT_EQ(root->side, 32);
    const auto r10 = root_cell(rect(0, 0, 10, 10).aabb(), 4, 1);
    EXPECT_EQ(r10->side, 16);
    EXPECT_EQ(root_cell(rect(0, 0, 3, 3).aabb(), 4, 1)->side, 4);  // k <= 1: one step
    EXPECT_FALSE(root_cell(geo::AABB::empty(), 4, 1));
    // Outward, the union of the blocks contains the target.
    const PolygonF64 target = rect(5, 5, 21, 21);
    const Blocks b = quadtree_subdivide_outer(target, 4, 4);
    std::vector<PolygonF64> t{target};
    const auto uncovered = geo::difference_f64(t, b);
    ASSERT_TRUE(uncovered.has_value());
    EXPECT_TRUE(uncovered->empty());
}

TEST(Quadtree, PickAxisAlignedPair) {
    const PreparedTarget target(rect(0, 0, 8, 8));
    // An obstacle far away: all four usable, (T1, T2) wins the tie.
    auto both = pick_axis_aligned_pair(target, rect(100, 100, 110, 110), 0, 0, 4);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].vertices(), make_leaf_triangles(0, 0, 4)[0].vertices());
    EXPECT_EQ(both[1].vertices(), make_leaf_triangles(0, 0, 4)[1].vertices());
    // An obstacle in the lower-right corner hits T1, T3 and T4 but not T2.
    auto lr = pick_axis_aligned_pair(target, rect(3, 0, 4, 1), 0, 0, 4);
    ASSERT_EQ(lr.size(), 1u);
    EXPECT_EQ(lr[0].vertices(), make_leaf_triangles(0, 0, 4)[1].vertices());
    // An obstacle in the lower-left corner hits T1, T2 and T4; T3 is the one left.
    auto ll = pick_axis_aligned_pair(target, rect(0, 0, 1, 1), 0, 0, 4);
    ASSERT_EQ(ll.size(), 1u);
    EXPECT_EQ(ll[0].vertices(), make_leaf_triangles(0, 0, 4)[2].vertices());
}

TEST(TipFilter, KeepsSupportedTrianglesRemovesTips) {
    // Square (0,0)-(4,4); T4 of (4,0) leans on it with its left leg only;
    // T1 of (0,4) has both legs on neighbours (the square below, the
    // square to its right); a lone triangle far away is a tip.
    Blocks blocks{square_block(0, 0, 4), make_leaf_triangles(4, 0, 4)[3], make_leaf_triangles(0, 4, 4)[0],
                  square_block(4, 4, 4), make_leaf_triangles(20, 20, 4)[0], square_block(40, 0, 4)};
    filter_tip_triangles(blocks, 1);
    std::vector<VV> expect = vertices_of({square_block(0, 0, 4), make_leaf_triangles(4, 0, 4)[3],
                                          make_leaf_triangles(0, 4, 4)[0], square_block(4, 4, 4),
                                          square_block(40, 0, 4)});
    // The tip at index 4 was swap-removed: the last block took its place.
    EXPECT_EQ(vertices_of(blocks), expect);

    // Edges match after quantisation to the grid, whatever the float noise.
    Blocks noisy{poly({{0, 0}, {4.0000001, 0}, {0, 3.9999999}}), square_block(0, -4, 4), square_block(-4, 0, 4)};
    filter_tip_triangles(noisy, 2);
    EXPECT_EQ(noisy.size(), 3u);

    // Swap-removal from the back: two tips, the survivors keep their slots
    // except where the last block moves in.
    Blocks two_tips{make_leaf_triangles(0, 0, 4)[0], square_block(10, 10, 4), make_leaf_triangles(30, 0, 4)[0],
                    square_block(50, 50, 4)};
    filter_tip_triangles(two_tips, 1);
    EXPECT_EQ(vertices_of(two_tips), (std::vector<VV>{sq(50, 50, 4), sq(10, 10, 4)}));
}

// The indexed target answers exactly as the kernel's plain tests.
TEST(PreparedTarget, AgreesWithKernelTests) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 3 + trial % 40;
        const int snap = trial % 3 == 0 ? 4 : 1;
        const PolygonF64 target = oracle::random_star(rng, n, 60, snap);
        if (target.vertices().size() < 3) continue;
        const PreparedTarget fast(target);
        const geo::PreparedPolygon plain(target);
        std::uniform_int_distribution<int> coord(-130, 130);
        std::uniform_int_distribution<int> size_pow(0, 4);
        for (int k = 0; k < 300; ++k) {
            const double x = coord(rng), y = coord(rng), s = 1 << size_pow(rng);
            EXPECT_EQ(fast.contains(x, y, 1e-6), plain.contains(x, y, 1e-6));
            EXPECT_EQ(fast.contains(x + 0.5, y, 0.0), plain.contains(x + 0.5, y, 0.0));
            const auto square = square_points(x, y, s);
            EXPECT_EQ(fast.covers(square), geo::polygon_covers_prepared_slice(plain, square))
                << trial << " " << x << "," << y << "," << s;
            EXPECT_EQ(fast.overlaps(square), geo::polygons_overlap_f64(square_block(x, y, s), target))
                << trial << " " << x << "," << y << "," << s;
            for (const auto& t : leaf_triangle_points(x, y, s)) {
                EXPECT_EQ(fast.covers(t), geo::polygon_covers_prepared_slice(plain, t));
                EXPECT_EQ(fast.overlaps(t), geo::polygons_overlap_f64(triangle_block(t), target))
                    << trial << " " << x << "," << y << "," << s;
            }
            bool any_vertex = false;
            for (const Vector2& v : target.vertices())
                any_vertex = any_vertex || geo::point_in_convex_polygon(square, v.x, v.y, 1e-6);
            EXPECT_EQ(fast.has_vertex_in(square, 1e-6), any_vertex);
        }
    }
}

// The indexed tiling gives the blocks of the plain procedure, in order.
TEST(Quadtree, AgreesWithPlainProcedure) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 3 + (trial * 7) % 60;
        const int snap = trial % 2 ? 4 : 1;
        const PolygonF64 target = oracle::random_star(rng, n, 40 + trial * 3, snap);
        if (target.vertices().size() < 3) continue;
        const uint32_t grid = 1u << (trial % 3), step = grid << (trial % 4);
        for (bool outward : {false, true}) {
            const Blocks fast = outward ? quadtree_subdivide_outer(target, step, grid)
                                        : quadtree_subdivide(target, step, grid);
            EXPECT_EQ(first_difference(vertices_of(fast),
                                       vertices_of(oracle::reference_subdivide(target, step, grid, outward))),
                      "")
                << "trial " << trial << (outward ? " outward" : " inward");
        }
    }
}

}  // namespace

TEST(Quadtree, RefusesATilingBeyondTheBlockLimit) {
    // A large triangle at step 1: its slanted side alone needs millions of
    // finest cells. The traversal stops at the limit instead of growing.
    const PolygonF64 big = poly({{0, 0}, {3000000, 0}, {0, 3000000}});
    for (const bool outward : {false, true}) {
        util::CollectWarnings warnings;
        const Blocks blocks = outward ? quadtree_subdivide_outer(big, 1, 1) : quadtree_subdivide(big, 1, 1);
        EXPECT_TRUE(blocks.empty());
        ASSERT_EQ(warnings.lines().size(), 1u);
        EXPECT_EQ(warnings.lines()[0], "[legalize] block count 500001 exceeds safety limit, refusing to tile");
    }
    // Below the limit nothing is refused.
    util::CollectWarnings warnings;
    EXPECT_FALSE(quadtree_subdivide(poly({{0, 0}, {20000, 0}, {0, 20000}}), 1, 1).empty());
    EXPECT_TRUE(warnings.lines().empty());
}
