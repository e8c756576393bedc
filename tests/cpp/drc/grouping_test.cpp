/*
 * Checks group_by_overlap on hand-built cases and against the all-pairs reference on random input.
 * Groups are lists of input indices, and only shared area, not touching, joins two polygons.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "drc/grouping.hpp"
#include "drc/grouping_reference.hpp"  // tests/cpp

using qel::drc::group_by_overlap;
using qel::drc::reference::all_pairs_groups;
using qel::geo::PolygonF64;
using qel::geo::Vector2;

namespace {

PolygonF64 rect(double x0, double y0, double x1, double y1) {
    return PolygonF64({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, qel::geo::PolygonKind::Convex);
}

TEST(GroupByOverlap, TouchingIsNotOverlapButChainsJoin) {
    using Groups = std::vector<std::vector<size_t>>;
    EXPECT_EQ(group_by_overlap(std::vector<PolygonF64>{}), Groups{});
    EXPECT_EQ(group_by_overlap(std::vector{rect(0, 0, 10, 10), rect(10, 0, 20, 10)}), (Groups{{0}, {1}}));
    EXPECT_EQ(group_by_overlap(std::vector{rect(0, 0, 10, 10), rect(10, 10, 20, 20)}), (Groups{{0}, {1}}));
    // 0 and 1 share the strip x 8..10, 1 and 2 share x 16..18, while 0 and 2 are apart; the chain
    // still makes one group.
    EXPECT_EQ(group_by_overlap(std::vector{rect(0, 0, 10, 10), rect(8, 0, 18, 10), rect(16, 0, 26, 10)}),
              (Groups{{0, 1, 2}}));
    // Indices ascend and groups follow their first index, whatever the chain order.
    EXPECT_EQ(group_by_overlap(std::vector{rect(0, 0, 10, 10), rect(100, 0, 110, 10), rect(5, 5, 105, 6),
                                           rect(500, 500, 501, 501)}),
              (Groups{{0, 1, 2}, {3}}));
    // Degenerate inputs are their own groups.
    EXPECT_EQ(group_by_overlap(std::vector{PolygonF64(), rect(0, 0, 10, 10), PolygonF64()}),
              (Groups{{0}, {1}, {2}}));
}

TEST(GroupByOverlap, MatchesAllPairsOnRandomOffGridInput) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        const int n = 50 + round * 20;
        // The field's area is 40000·n, so each shape gets the same room in every round and the
        // density stays the same as n grows.
        const double extent = 200.0 * std::sqrt(static_cast<double>(n));  // about a quarter covered
        std::uniform_real_distribution<double> pos(0, extent), size(5, 120);
        std::bernoulli_distribution triangle(0.3);
        std::vector<PolygonF64> polygons;
        for (int i = 0; i < n; ++i) {
            const double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            // A right triangle with its right angle at (x, y) and legs w and h.
            if (triangle(rng))
                polygons.push_back(PolygonF64({{x, y}, {x + w, y}, {x, y + h}}, qel::geo::PolygonKind::Unclassified));
            else
                polygons.push_back(rect(x, y, x + w, y + h));
        }
        // Exact touching pairs too: copy a neighbour's edge.
        polygons.push_back(rect(0, 0, 50, 50));
        // This shares the edge x = 50 with the previous square, so both sides must keep touching
        // squares in separate groups.
        polygons.push_back(rect(50, 0, 100, 50));
        EXPECT_EQ(group_by_overlap(polygons), all_pairs_groups(polygons)) << "round " << round;
    }
}

}  // namespace
