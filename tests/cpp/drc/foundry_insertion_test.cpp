// The automatic check of a checked insertion under the foundry reading: the
// local recheck (the whole islands within each rule's reach of the new
// shape, before and after) against the plain procedure (the driver over the
// whole cell before and after) on random insertion sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drc/checks/foundry_islands.hpp"
#include "drc/checks/run_drc.hpp"
#include "drc/insertion_check.hpp"
#include "drc/rule_table.hpp"
#include "drc/insertion_reference.hpp"
#include "drc/random_layouts.hpp"
#include "geo/rectangle.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

using namespace qel;
using namespace qel::rules;
using ids::LayerId;

namespace {

// Every kind the foundry reading checks: rich_tech's width, spacing (one
// layer, two layers, two datatypes of one number) and enclosure both ways,
// plus areas and notches.
tech::Technology foundry_rich_tech() {
    tech::Technology t = test::rich_tech();
    EXPECT_TRUE(t.add_rule({"M1.A", RuleKind::min_area(9000), RuleScope::intra_layer({1, 0}), Severity::Error}));
    EXPECT_TRUE(t.add_rule({"M1.N", RuleKind::min_notch(50), RuleScope::intra_layer({1, 0}), Severity::Error}));
    EXPECT_TRUE(t.add_rule({"M2.N", RuleKind::min_notch(35), RuleScope::intra_layer({2, 0}), Severity::Error}));
    EXPECT_TRUE(t.add_rule({"V.A", RuleKind::min_area(2500), RuleScope::intra_layer({3, 0}), Severity::Warning}));
    t.set_rule_reading(tech::RuleReading::Foundry);
    return t;
}

// rich_tech's mix of shapes (L polygons, triangles, bent paths, rectangles),
// and every third one a rectangle on a 50 grid, so that shapes often abut
// along an edge or meet at a corner.
geo::Shape mixed_shape(std::mt19937& rng, int span) {
    if (std::uniform_int_distribution<int>(0, 2)(rng) != 0)
        return test::random_shape(rng, {.pos_lo = 0, .pos_hi = span});
    std::uniform_int_distribution<int> cell(0, span / 50), size(1, 6);
    const int x = 50 * cell(rng), y = 50 * cell(rng);
    return geo::Rectangle{{x, y}, {x + 50 * size(rng), y + 50 * size(rng)}};
}

std::vector<std::string> fingerprints(const std::vector<Violation>& vs) {
    std::vector<std::string> out;
    for (const Violation& v : vs) out.push_back(drc::violation_fingerprint(v));
    return out;
}

std::vector<LayerId> cell_keys(const library::Cell& cell) {
    std::vector<LayerId> keys;
    for (const auto& [id, layer] : cell.layers()) keys.push_back(id);
    return keys;
}

}  // namespace

TEST(FoundryInsertionCheck, LocalRecheckEqualsFullOnRandomSequences) {
    const tech::Technology tech = foundry_rich_tech();
    size_t reported = 0, incremental = 0, steps = 0;
    // A sparse field and a crowded one (islands that merge and shield).
    for (const int span : {1500, 700}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::mt19937 rng(seed * 7919 + span);
            library::Cell full("top"), fast("top");
            drc::InsertionChecker checker;
            for (int step = 0; step < 90; ++step) {
                const LayerId layer = test::random_layer(rng);
                const geo::Shape shape = mixed_shape(rng, span);
                const auto want = drc::reference::insert_and_check_full(full, tech, layer, shape);
                const auto got = checker.insert_and_check(fast, tech, layer, shape);
                ASSERT_EQ(fingerprints(got), fingerprints(want))
                    << "span " << span << " seed " << seed << " step " << step;
                reported += want.size();
                incremental += checker.last_was_incremental();
                ++steps;
            }
        }
    }
    EXPECT_GT(reported, 200u);            // the sequences do exercise the rules
    EXPECT_GT(incremental, steps * 3 / 4);  // and the local path (new layer keys start over)
}

// Two bars 20 apart with a thin bar between them at one end (it shields
// their gap where it is measured), and a new shape near the bars' other end,
// farther than the rule from the shield: the recheck sees the two bars
// without their shield, before and after alike, and that gap is no change.
TEST(FoundryInsertionCheck, AGapShieldedBeyondTheReachIsNoChange) {
    tech::Technology tech;
    tech.set_drc_grid_dbu(0);
    ASSERT_TRUE(tech.add_rule(DRCRule::min_spacing_intra("S", {1, 0}, 70)));
    tech.set_rule_reading(tech::RuleReading::Foundry);
    // The layout and its mirror image: the gap is measured at one end.
    for (const int mirror : {1, -1}) {
        const auto box = [&](int x0, int y0, int x1, int y1) {
            return geo::Rectangle{{std::min(mirror * x0, mirror * x1), y0}, {std::max(mirror * x0, mirror * x1), y1}};
        };
        const std::vector<geo::Rectangle> drawn{box(-200, 60, 400, 100), box(-200, 0, 400, 40),
                                                box(100, 45, 410, 55), box(-260, 0, -250, 100)};
        library::Cell full("top"), fast("top");
        drc::InsertionChecker checker;
        for (const geo::Rectangle& r : drawn) {
            const auto want = drc::reference::insert_and_check_full(full, tech, {1, 0}, r);
            const auto got = checker.insert_and_check(fast, tech, {1, 0}, r);
            EXPECT_EQ(fingerprints(got), fingerprints(want)) << "mirror " << mirror;
        }
        EXPECT_TRUE(checker.last_was_incremental());
    }
}

// One run unites each layer once for every rule that reads it: each rule's
// findings in the run equal that rule checked alone (its own union; width
// then judges the islands as they are united), on random layouts where
// layers serve width, spacing, notch, area, two-layer spacing and
// enclosure at once.
TEST(FoundryRun, SharedIslandsGiveEachRuleItsOwnFindings) {
    const tech::Technology tech = foundry_rich_tech();
    size_t found = 0;
    for (const int span : {1500, 700}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            std::mt19937 rng(seed * 104729 + span);
            library::Cell cell("top");
            for (int i = 0; i < 120; ++i) cell.add_shape_unchecked(test::random_layer(rng), mixed_shape(rng, span));
            const std::vector<Violation> run = drc::checks::run_drc(cell, tech).violations;
            std::vector<std::string> alone;
            for (const DRCRule& rule : drc::implicit_rules(cell_keys(cell), tech))
                for (const Violation& v : drc::scope_row(rule).check(cell, tech, rule))
                    alone.push_back(drc::violation_fingerprint(v));
            for (const tech::RuleEntry& e : tech.rules()) {
                const drc::ScopeRow& row = drc::scope_row(e.rule, tech.rule_reading());
                if (!e.enabled || !row.check || drc::skip_reason(e.rule, tech.rule_reading())) continue;
                for (const Violation& v : row.check(cell, tech, e.rule)) alone.push_back(drc::violation_fingerprint(v));
            }
            ASSERT_EQ(fingerprints(run), alone) << "span " << span << " seed " << seed;
            found += run.size();
        }
    }
    EXPECT_GT(found, 100u);
}

TEST(FoundryRun, TheStoreHoldsALayerUntilItsLastExpectedAsk) {
    library::Cell cell("top");
    cell.add_shape_unchecked(1, 0, geo::Rectangle{{0, 0}, {100, 100}});
    cell.add_shape_unchecked(1, 1, geo::Rectangle{{100, 0}, {200, 50}});  // one island with the first
    cell.add_shape_unchecked(2, 0, geo::Rectangle{{0, 0}, {10, 10}});
    drc::checks::IslandStore store(cell);
    store.expect(1);
    store.expect(1);
    store.expect(2);
    auto first = store.take(1);
    ASSERT_EQ(first->regions.size(), 1u);
    EXPECT_EQ(first->regions[0].area(), 100.0 * 100 + 100 * 50);
    const std::weak_ptr<const drc::checks::Islands> held = first;
    auto second = store.take(1);
    EXPECT_EQ(second.get(), first.get());  // united once
    EXPECT_NE(store.take(1).get(), first.get());  // past the expected asks: its own union
    // The only expected ask of a layer, not yet united: left to a check
    // that unites as it judges.
    EXPECT_EQ(store.take_shared(2), nullptr);
    EXPECT_EQ(store.take(2)->regions.size(), 1u);  // unannounced: its own union
    EXPECT_FALSE(held.expired());
    first.reset();
    second.reset();
    EXPECT_TRUE(held.expired());  // the store let it go
}
