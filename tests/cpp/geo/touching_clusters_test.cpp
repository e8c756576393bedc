// The one clustering by touching boxes against the plain closure over every
// pair, on random boxes that often touch only along an edge or at a corner
// (closed boxes: that is contact), with entries left out; both ways of
// finding the contacts (pairs from the box index, the sweep).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geo/touching_clusters.hpp"

using namespace qel::geo;

namespace {

using Groups = std::vector<std::vector<uint32_t>>;

// Every pair compared; labels spread until nothing changes.
Groups all_pairs(const std::vector<AABB>& boxes, const std::vector<char>& take) {
    std::vector<uint32_t> label(boxes.size());
    for (uint32_t i = 0; i < boxes.size(); ++i) label[i] = i;
    for (bool changed = true; changed;) {
        changed = false;
        for (uint32_t i = 0; i < boxes.size(); ++i)
            for (uint32_t j = 0; j < boxes.size(); ++j)
                if (take[i] && take[j] && boxes[i].overlaps(boxes[j]) && label[j] > label[i])
                    label[j] = label[i], changed = true;
    }
    Groups out;
    std::vector<int> slot(boxes.size(), -1);
    for (uint32_t i = 0; i < boxes.size(); ++i) {
        if (!take[i]) continue;
        if (slot[label[i]] < 0) slot[label[i]] = static_cast<int>(out.size()), out.emplace_back();
        out[slot[label[i]]].push_back(i);
    }
    return out;
}

}  // namespace

TEST(TouchingClusters, EqualTheAllPairsClosure) {
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        const int n = 1 + static_cast<int>(rng() % 120);
        // A coarse grid makes shared edges and corners common.
        std::uniform_int_distribution<int> pos(0, 40), len(0, 6);
        std::vector<AABB> boxes;
        std::vector<char> take;
        for (int i = 0; i < n; ++i) {
            const int x = pos(rng) * 5, y = pos(rng) * 5;
            boxes.push_back({{x, y}, {x + len(rng) * 5, y + len(rng) * 5}});
            take.push_back(rng() % 5 != 0);
        }
        const Groups want = all_pairs(boxes, take);
        for (const Clusters& clusters : {touching_clusters(boxes, take), touching_clusters_swept(boxes, take)}) {
            Groups got;
            for (std::span<const uint32_t> c : clusters) got.emplace_back(c.begin(), c.end());
            EXPECT_EQ(got, want) << "round " << round;
        }

        // The island walk: the clusters, and each entry left out on its own,
        // in the order of their first entry.
        Groups walk_want;
        size_t next = 0;
        for (uint32_t i = 0; i < boxes.size(); ++i) {
            if (!take[i])
                walk_want.push_back({i});
            else if (next < want.size() && want[next][0] == i)
                walk_want.push_back(want[next++]);
        }
        Groups walk;
        for_each_touching_cluster(boxes, take,
                                  [&](std::span<const uint32_t> c) { walk.emplace_back(c.begin(), c.end()); });
        EXPECT_EQ(walk, walk_want) << "round " << round;
    }
}

TEST(TouchingClusters, EdgeAndCornerContactJoin) {
    const std::vector<AABB> boxes{{{0, 0}, {10, 10}}, {{10, 0}, {20, 10}}, {{20, 10}, {30, 20}}, {{31, 0}, {40, 5}}};
    const Clusters c = touching_clusters(boxes);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(c[0].begin(), c[0].end()), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(std::vector<uint32_t>(c[1].begin(), c[1].end()), (std::vector<uint32_t>{3}));
    EXPECT_EQ(touching_clusters(std::vector<AABB>{}).size(), 0u);
}

// Dense overlap, where nearly every pair touches: stacks of identical
// squares, boxes piled on a small spot, long thin bars crossed by short
// ones (a box covering many stored ones), with a few boxes far off.
TEST(TouchingClusters, DenseOverlapEqualsTheAllPairsClosure) {
    std::mt19937 rng(78);
    for (int round = 0; round < 8; ++round) {
        const int n = 300 + static_cast<int>(rng() % 900);
        std::uniform_int_distribution<int> pos(0, 400 + 200 * round), len(0, 150), kind(0, 9);
        std::vector<AABB> boxes;
        std::vector<char> take;
        for (int i = 0; i < n; ++i) {
            const int x = pos(rng), y = pos(rng);
            switch (kind(rng)) {
                case 0: boxes.push_back({{100, 100}, {160, 160}}); break;  // identical squares
                case 1: boxes.push_back({{x, y}, {x + 2000, y + 2}}); break;   // long thin bars
                case 2: boxes.push_back({{x, y}, {x + 2, y + 600}}); break;    // and their crossings
                case 3: boxes.push_back({{x * 20, y * 20}, {x * 20 + 3, y * 20 + 3}}); break;  // far off
                default: boxes.push_back({{x, y}, {x + len(rng), y + len(rng)}});
            }
            take.push_back(rng() % 7 != 0);
        }
        const Groups want = all_pairs(boxes, take);
        for (const Clusters& clusters : {touching_clusters(boxes, take), touching_clusters_swept(boxes, take)}) {
            Groups got;
            for (std::span<const uint32_t> c : clusters) got.emplace_back(c.begin(), c.end());
            EXPECT_EQ(got, want) << "round " << round;
        }
        EXPECT_GT(want.size(), 1u);
    }
}

// Spread boxes as a layout has them (a quarter covered, sides 1-500, off
// grid, either side of the origin), many of them sharing an edge with a
// neighbour, a few far larger than the rest: the grid's cells, their
// borders and its giving up on a box that covers many cells.
TEST(TouchingClusters, SpreadBoxesEqualTheAllPairsClosure) {
    std::mt19937 rng(79);
    for (int round = 0; round < 4; ++round) {
        const int n = 1500 + static_cast<int>(rng() % 1500);
        const int field = static_cast<int>(std::sqrt(n * 250.0 * 250.0 / 0.2877));
        std::uniform_int_distribution<int> pos(-field / 2, field / 2), side(1, 500);
        std::vector<AABB> boxes;
        std::vector<char> take;
        for (int i = 0; i < n; ++i) {
            const int x = pos(rng), y = pos(rng);
            if (round % 2 == 1 && i == n / 2) {
                boxes.push_back({{x, y}, {x + field / 2, y + 40}});  // one box across many cells
            } else if (i > 0 && rng() % 4 == 0) {
                const AABB& last = boxes.back();  // sharing the previous box's right edge
                boxes.push_back({{last.max.x, y}, {last.max.x + side(rng), y + side(rng)}});
            } else {
                boxes.push_back({{x, y}, {x + side(rng), y + side(rng)}});
            }
            take.push_back(rng() % 9 != 0);
        }
        const Groups want = all_pairs(boxes, take);
        Groups got;
        for (std::span<const uint32_t> c : touching_clusters(boxes, take)) got.emplace_back(c.begin(), c.end());
        EXPECT_EQ(got, want) << "round " << round;
        EXPECT_LT(want.size(), static_cast<size_t>(n)) << "round " << round;
    }
}
