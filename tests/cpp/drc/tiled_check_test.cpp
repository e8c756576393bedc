// The tiled check against the whole-cell driver: random layouts of mixed
// shapes on layers that share numbers, tiles forced small so findings
// straddle every border, on one thread and several.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "drc/checks/run_drc.hpp"
#include "drc/design_check.hpp"
#include "drc/insertion_check.hpp"
#include "drc/tile_jobs.hpp"
#include "drc/tiled_check.hpp"
#include "drc/random_layouts.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

using namespace qel;
using namespace qel::rules;
using geo::Rectangle;
using geo::Vertex;
using ids::LayerId;

namespace {

using test::random_layer;
using test::random_shape;
using test::rich_tech;

// Everything a script sees of a finding, geometry included.
std::vector<std::string> described(const std::vector<Violation>& vs) {
    // Each finding is reduced to its fingerprint, its deficit and its exact geometry. Comparing
    // these lists in order catches differences in content, in geometry and in sort order.
    std::vector<std::string> out;
    for (const Violation& v : vs) {
        std::string g;
        if (const auto* p = std::get_if<ViolationPoint>(&v.location.geometry)) g = fmt::format("P{},{}", p->x, p->y);
        else if (const auto* e = std::get_if<ViolationEdge>(&v.location.geometry))
            g = fmt::format("E{},{},{},{}", e->x0, e->y0, e->x1, e->y1);
        else
            for (const geo::Vector2& p : std::get<ViolationRegion>(v.location.geometry).polygon.vertices())
                g += fmt::format("({},{})", p.x, p.y);
        out.push_back(drc::violation_fingerprint(v) + "|" + fmt::format("{}", v.deficit_dbu) + "|" + g);
    }
    return out;
}

// Runs each tiled test once per rule reading.
class TiledCheck : public ::testing::TestWithParam<tech::RuleReading> {};

TEST_P(TiledCheck, EqualsTheWholeCellOnRandomLayouts) {
    tech::Technology tech = rich_tech();
    tech.set_rule_reading(GetParam());
    // A fixed seed keeps the random layouts the same from run to run. Each round raises both the
    // shape count and the extent.
    std::mt19937 rng(22);
    for (int round = 0; round < 3; ++round) {
        library::Cell cell("top");
        const int count = 150 + 60 * round, extent = 3000 + 600 * round;
        for (int i = 0; i < count; ++i) cell.add_shape_unchecked(random_layer(rng), random_shape(rng, {.pos_lo = -extent / 2, .pos_hi = extent, .long_paths = true}));
        // The whole-cell run, sorted the same way as the tiled output, is the reference. The
        // assertion that it is not empty keeps the comparison from passing trivially.
        DrcResult whole = drc::checks::run_drc(cell, tech);
        drc::sort_violations(whole.violations, tech);
        ASSERT_FALSE(whole.violations.empty());
        // Tile sides and thread counts vary together. The 160 side forces many tiles on one
        // thread.
        for (const auto& [side, threads] : {std::pair{160, 1u}, {410, 3u}, {900, 2u}}) {
            drc::TileRun run;
            auto tiled = drc::tiled_drc(cell, tech, {side, threads}, &run);
            ASSERT_TRUE(tiled.has_value());
            // The foundry reading is checked in one piece.
            if (GetParam() == tech::RuleReading::Classic) EXPECT_GT(run.total.load(), 4u);
            else EXPECT_EQ(run.total.load(), 1u);
            // Every tile that was counted must also have been finished.
            EXPECT_EQ(run.done.load(), run.total.load());
            const std::vector<std::string> got = described(tiled->violations), want = described(whole.violations);
            // On a mismatch, counting through multisets names the extra and the missing findings.
            // If the two multisets are equal, only the order differs.
            if (got != want) {
                std::multiset<std::string> a(got.begin(), got.end()), b(want.begin(), want.end());
                for (const auto& x : a) if (!b.contains(x)) ADD_FAILURE() << "extra " << x;
                for (const auto& x : b) if (!a.contains(x)) ADD_FAILURE() << "missing " << x;
                if (a == b) ADD_FAILURE() << "order differs";
            }
            // Only the number of skipped rules is compared, not their contents.
            EXPECT_EQ(tiled->skipped.size(), whole.skipped.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothReadings, TiledCheck,
                         ::testing::Values(tech::RuleReading::Classic, tech::RuleReading::Foundry));

TEST(TiledCheckRun, EmptyCellsAndStops) {
    const tech::Technology tech = rich_tech();
    library::Cell empty("e");
    // An empty cell still succeeds, with no violations.
    auto r = drc::tiled_drc(empty, tech, {10, 2});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->violations.empty());

    library::Cell cell("top");
    for (int i = 0; i < 50; ++i) cell.add_shape_unchecked(LayerId{1, 0}, Rectangle{{i * 100, 0}, {i * 100 + 30, 30}});
    drc::TileRun run;
    // With stop set before the run starts, tiled_drc returns the error text "interrupted" rather
    // than a partial result.
    run.stop = true;  // asked to stop before the first tile
    auto stopped = drc::tiled_drc(cell, tech, {100, 2}, &run);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), "interrupted");
}

// ---- the same tiles as records for other processes ----------------------

// Every record checked as a worker would, merged back.
std::expected<DrcResult, std::string> through_records(const library::Cell& cell, const tech::Technology& tech,
                                                      const drc::TileOptions& options, size_t* jobs_made = nullptr) {
    // No job list means the layout cannot be packed, which becomes an error. Each job runs against
    // the same rules record, and the first failing job ends the whole run.
    std::optional<std::vector<std::string>> jobs = drc::pack_tile_jobs(cell, tech, options);
    if (!jobs) return std::unexpected("not packable");
    if (jobs_made) *jobs_made = jobs->size();
    const std::string rules_record = drc::pack_rules(tech);
    std::vector<std::string> results;
    for (const std::string& job : *jobs) {
        auto r = drc::run_tile_job(rules_record, job);
        if (!r) return std::unexpected(r.error());
        results.push_back(std::move(*r));
    }
    // The views point into results, which stays alive through the merge call below.
    std::vector<std::string_view> views(results.begin(), results.end());
    return drc::merge_tile_results(tech, views);
}

// rich_tech plus what only the records must carry: a disabled rule, an
// area rule (skipped or checked by the reading), paths of every end style.
tech::Technology record_tech(tech::RuleReading reading) {
    // Adds a datatype-3 label on layer 2, a disabled width rule and an area rule. These are the
    // settings the packed rules record has to carry.
    tech::Technology tech = rich_tech();
    tech.add_layer_def({2, 3}, "M2B", {});
    EXPECT_TRUE(tech.add_rule(DRCRule::min_width("M1.OFF", {1, 0}, 500)));
    EXPECT_TRUE(tech.disable_rule("M1.OFF"));
    EXPECT_TRUE(tech.add_rule({"M1.AREA", RuleKind::min_area(9000), RuleScope::intra_layer({1, 0}), Severity::Error}));
    tech.set_rule_reading(reading);
    return tech;
}

class TileRecords : public ::testing::TestWithParam<tech::RuleReading> {};

TEST_P(TileRecords, EqualTheWholeCellOnRandomLayouts) {
    const tech::Technology tech = record_tech(GetParam());
    std::mt19937 rng(7);
    for (int round = 0; round < 2; ++round) {
        library::Cell cell("top");
        const int extent = 3000 + 900 * round;
        for (int i = 0; i < 220; ++i)
            cell.add_shape_unchecked(random_layer(rng), random_shape(rng, {.pos_lo = -extent / 2, .pos_hi = extent, .long_paths = true}));
        // Adds one bent path per end style, so both styles cross the record boundary.
        for (geo::EndStyle end : {geo::EndStyle::Round, geo::EndStyle::Square})
            cell.add_shape_unchecked(LayerId{1, 0}, geo::Path({{0, 0}, {400, 0}, {400, 35}}, 40, end));
        DrcResult whole = drc::checks::run_drc(cell, tech);
        drc::sort_violations(whole.violations, tech);
        ASSERT_FALSE(whole.violations.empty());
        // A tile size of 300 forces tiles. A size of 0 leaves the layout as one job, as the check
        // on jobs below expects.
        for (const drc::TileOptions options : {drc::TileOptions{300, 1}, drc::TileOptions{0, 2}}) {
            size_t jobs = 0;
            auto merged = through_records(cell, tech, options, &jobs);
            ASSERT_TRUE(merged.has_value()) << merged.error();
            // Forced tiles under the classic reading; one piece otherwise.
            EXPECT_EQ(jobs > 1, GetParam() == tech::RuleReading::Classic && options.tile_size > 0);
            EXPECT_EQ(described(merged->violations), described(whole.violations));
            EXPECT_EQ(merged->skipped.size(), whole.skipped.size());
            // Beyond the described text, the message, rule, other layer and actual value must
            // match position by position, up to the shorter list.
            for (size_t i = 0; i < merged->violations.size() && i < whole.violations.size(); ++i) {
                EXPECT_EQ(merged->violations[i].message, whole.violations[i].message);
                EXPECT_EQ(merged->violations[i].rule, whole.violations[i].rule);
                EXPECT_EQ(merged->violations[i].location.other_layer, whole.violations[i].location.other_layer);
                EXPECT_EQ(merged->violations[i].actual_dbu, whole.violations[i].actual_dbu);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothReadings, TileRecords,
                         ::testing::Values(tech::RuleReading::Classic, tech::RuleReading::Foundry));

TEST(TileRecordsRules, CarryWhatTheChecksRead) {
    const tech::Technology tech = record_tech(tech::RuleReading::Foundry);
    // The rules record round-trips the reading, the grid, the layer labels, and every rule with
    // its enabled flag, in order.
    auto back = drc::unpack_rules(drc::pack_rules(tech));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->rule_reading(), tech::RuleReading::Foundry);
    EXPECT_EQ(back->drc_grid_dbu(), 5u);
    EXPECT_EQ(back->layer_label({2, 3}), "M2B");
    EXPECT_EQ(back->layer_label({7, 1}), tech.layer_label({7, 1}));
    ASSERT_EQ(back->rules().size(), tech.rules().size());
    for (size_t i = 0; i < tech.rules().size(); ++i) {
        EXPECT_EQ(back->rules()[i].rule, tech.rules()[i].rule);
        EXPECT_EQ(back->rules()[i].enabled, tech.rules()[i].enabled);
    }
}

// Records cross process boundaries: every cut, and bytes changed anywhere,
// give an error text or a well-formed result, never a crash or a read past
// the record (run under a sanitizer to see the latter).
TEST(TileRecordsRules, MalformedRecordsAreErrors) {
    const tech::Technology tech = record_tech(tech::RuleReading::Classic);
    library::Cell cell("top");
    cell.add_shape_unchecked(LayerId{1, 0}, Rectangle{{0, 0}, {30, 30}});
    cell.add_shape_unchecked(LayerId{2, 0}, geo::Polygon(std::vector<Vertex>{{0, 0}, {90, 0}, {0, 90}}));
    cell.add_shape_unchecked(LayerId{1, 0}, geo::Path({{0, 100}, {300, 100}}, 20, geo::EndStyle::Round));
    const std::string rules_record = drc::pack_rules(tech);
    const std::string job = drc::pack_tile_jobs(cell, tech, {})->front();
    const std::string result = drc::run_tile_job(rules_record, job).value();
    ASSERT_TRUE(drc::merge_tile_results(tech, std::vector<std::string_view>{result}).has_value());

    // Every proper prefix of the job record and of the rules record fails with its own fixed error
    // text.
    for (size_t cut = 0; cut < job.size(); ++cut)
        EXPECT_EQ(drc::run_tile_job(rules_record, job.substr(0, cut)).error(), "malformed tile job record");
    for (size_t cut = 0; cut < rules_record.size(); ++cut)
        EXPECT_EQ(drc::run_tile_job(rules_record.substr(0, cut), job).error(), "malformed rules record");
    for (size_t cut = 0; cut < result.size(); ++cut)
        EXPECT_FALSE(drc::merge_tile_results(tech, std::vector<std::string_view>{std::string_view(result).substr(0, cut)}));
    EXPECT_FALSE(drc::run_tile_job(rules_record, job + "x"));
    EXPECT_FALSE(drc::merge_tile_results(tech, std::vector<std::string_view>{result + "x"}));

    // Changed bytes: the reading either fails or gives a record's worth of
    // values (checking those is run_drc's business, whatever they are).
    std::mt19937 rng(3);
    size_t rejected = 0;
    // Each of the three records gets 2000 trials, with three random bytes overwritten per trial.
    for (const std::string* record : {&rules_record, &job, &result}) {
        for (int trial = 0; trial < 2000; ++trial) {
            std::string bad = *record;
            for (int k = 0; k < 3; ++k)
                bad[std::uniform_int_distribution<size_t>(0, bad.size() - 1)(rng)] = static_cast<char>(rng());
            bool ok;
            // A damaged result goes through the merge. A damaged job or rules record is only read
            // back, since what run_drc does with the values it decodes is not under test here.
            if (record == &result) ok = drc::merge_tile_results(tech, std::vector<std::string_view>{bad}).has_value();
            else if (record == &job) ok = drc::read_tile_job(bad).has_value();
            else ok = drc::unpack_rules(bad).has_value();
            rejected += ok ? 0 : 1;
        }
    }
    // At least one damaged record must be rejected, so the readers do check what they read.
    EXPECT_GT(rejected, 0u);
}

}  // namespace
