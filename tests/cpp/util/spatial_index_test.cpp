// The spatial index against a full scan under random inserts, removals and
// relabels.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "errors/internal_error.hpp"
#include "util/spatial_index.hpp"

using qel::util::IndexBox;
using qel::util::SpatialIndex;

namespace {

// Each round doubles the coordinate span, from 2000 in round 0 to 64000 in round 5, so the same
// edit mix meets the index at sparser spreads; a std::map from id to box is the full scan.
TEST(SpatialIndex, MatchesFullScan) {
    std::mt19937 rng(7);
    for (int round = 0; round < 6; ++round) {
        SpatialIndex ix;
        std::map<uint32_t, IndexBox> truth;
        const int span = 2000 << round;
        std::uniform_int_distribution<int> pos(-span, span), len(-5, 60);
        const auto random_box = [&]() {
            const int x = pos(rng), y = pos(rng);
            return IndexBox{x, y, x + len(rng), y + len(rng)};  // some are empty (min > max)
        };
        // A bulk load first.
        std::vector<SpatialIndex::Entry> bulk;
        for (uint32_t id = 0; id < 3000; ++id) {
            bulk.push_back({random_box(), id});
            truth[id] = bulk.back().box;
        }
        ix.insert_many(bulk);
        for (int step = 0; step < 6000; ++step) {
            // Ids 0 to 4999 hit both loaded and unused ids: inserting a present id must replace
            // its box and removing an absent id must change nothing, or the size check below
            // fails.
            const uint32_t id = rng() % 5000;
            switch (rng() % 4) {
                case 0:
                case 1: {
                    const IndexBox b = random_box();
                    ix.insert(id, b);
                    truth[id] = b;
                    break;
                }
                case 2:
                    ix.remove(id);
                    truth.erase(id);
                    break;
                case 3: {
                    // Targets lie in 5000 to 7999, above every inserted id; a taken target is
                    // skipped because relabelling onto it throws, and an absent source changes
                    // neither side.
                    const uint32_t to = 5000 + rng() % 3000;
                    if (truth.count(to)) break;
                    ix.relabel(id, to);
                    if (auto it = truth.find(id); it != truth.end()) {
                        truth[to] = it->second;
                        truth.erase(it);
                    }
                    break;
                }
            }
            // Every 50th step compares the size and two queries, the random box and that box grown
            // by 300 each way; only the set matters, so results are sorted, and the map already
            // yields ids in order.
            if (step % 50 == 0) {
                ASSERT_EQ(ix.size(), truth.size());
                const IndexBox q = random_box();
                const IndexBox wide{q.min_x - 300, q.min_y - 300, q.max_x + 300, q.max_y + 300};
                for (const IndexBox& qq : {q, wide}) {
                    std::vector<uint32_t> got, want;
                    ix.query(qq, [&](uint32_t i) { got.push_back(i); });
                    for (const auto& [i, b] : truth)
                        if (b.overlaps(qq)) want.push_back(i);
                    std::sort(got.begin(), got.end());
                    ASSERT_EQ(got, want) << "round " << round << " step " << step;
                }
            }
        }
    }
}

TEST(SpatialIndex, ClosedBoxesAndRelabelRules) {
    SpatialIndex ix;
    ix.insert(3, {0, 0, 10, 10});
    std::vector<uint32_t> got;
    // Boxes are closed: touching only at the corner (10, 10) counts, while starting at x 11 leaves
    // a one-unit gap and matches nothing.
    ix.query({10, 10, 20, 20}, [&](uint32_t i) { got.push_back(i); });  // corner contact counts
    EXPECT_EQ(got, std::vector<uint32_t>{3});
    got.clear();
    ix.query({11, 0, 20, 20}, [&](uint32_t i) { got.push_back(i); });
    EXPECT_TRUE(got.empty());
    ix.relabel(3, 9);
    EXPECT_FALSE(ix.contains(3));
    EXPECT_TRUE(ix.contains(9));
    ix.insert(3, {100, 100, 100, 100});
    // Relabelling onto a present id throws and, as the final size of 2 shows, leaves both 3 and 9
    // in place.
    EXPECT_THROW(ix.relabel(3, 9), qel::InternalError);
    ix.relabel(42, 43);  // absent stays absent
    EXPECT_FALSE(ix.contains(43));
    EXPECT_EQ(ix.size(), 2u);
}

}  // namespace
