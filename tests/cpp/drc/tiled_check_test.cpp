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

class TiledCheck : public ::testing::TestWithParam<tech::RuleReading> {};

TEST_P(TiledCheck, EqualsTheWholeCellOnRandomLayouts) {
    tech::Technology tech = rich_tech();
    tech.set_rule_reading(GetParam());
    std::mt19937 rng(22);
    for (int round = 0; round < 3; ++round) {
        library::Cell cell("top");
        const int count = 150 + 60 * round, extent = 3000 + 600 * round;
        for (int i = 0; i < count; ++i) cell.add_shape_unchecked(random_layer(rng), random_shape(rng, {.pos_lo = -extent / 2, .pos_hi = extent, .long_paths = true}));
        DrcResult whole = drc::checks::run_drc(cell, tech);
        drc::sort_violations(whole.violations, tech);
        ASSERT_FALSE(whole.violations.empty());
        for (const auto& [side, threads] : {std::pair{160, 1u}, {410, 3u}, {900, 2u}}) {
            drc::TileRun run;
            auto tiled = drc::tiled_drc(cell, tech, {side, threads}, &run);
            ASSERT_TRUE(tiled.has_value());
            // The foundry reading is checked in one piece.
            if (GetParam() == tech::RuleReading::Classic) EXPECT_GT(run.total.load(), 4u);
            else EXPECT_EQ(run.total.load(), 1u);
            EXPECT_EQ(run.done.load(), run.total.load());
            const std::vector<std::string> got = described(tiled->violations), want = described(whole.violations);
            if (got != want) {
                std::multiset<std::string> a(got.begin(), got.end()), b(want.begin(), want.end());
                for (const auto& x : a) if (!b.contains(x)) ADD_FAILURE() << "extra " << x;
                for (const auto& x : b) if (!a.contains(x)) ADD_FAILURE() << "missing " << x;
                if (a == b) ADD_FAILURE() << "order differs";
            }
            EXPECT_EQ(tiled->skipped.size(), whole.skipped.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothReadings, TiledCheck,
                         ::testing::Values(tech::RuleReading::Classic, tech::RuleReading::Foundry));

TEST(TiledCheckRun, EmptyCellsAndStops) {
    const tech::Technology tech = rich_tech();
    library::Cell empty("e");
    auto r = drc::tiled_drc(empty, tech, {10, 2});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->violations.empty());

    library::Cell cell("top");
    for (int i = 0; i < 50; ++i) cell.add_shape_unchecked(LayerId{1, 0}, Rectangle{{i * 100, 0}, {i * 100 + 30, 30}});
    drc::TileRun run;
    run.stop = true;  // asked to stop before the first tile
    auto stopped = drc::tiled_drc(cell, tech, {100, 2}, &run);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), "interrupted");
}

}  // namespace
