// A DRC run stopped by the interruption poll unwinds as Interrupted and
// leaves the cell and the technology as they were: the next run gives what
// a run that was never stopped gives.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "drc/checks/run_drc.hpp"
#include "geo/rectangle.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"
#include "util/interruption.hpp"

using namespace qel;
using namespace qel::rules;

namespace {

int g_left = 0;  // asks before the poll says stop

bool stop_after_a_few() { return --g_left < 0; }

library::Cell dense_cell(int n) {
    library::Cell c("top");
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> side(150, 2000), pos(0, 18000);
    for (int i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng);
        c.add_shape_unchecked(1, 0, geo::Rectangle{{x, y}, {x + side(rng), y + side(rng)}});
    }
    c.add_shape_unchecked(1, 0, geo::Rectangle{{30000, 0}, {30050, 500}});  // one narrow shape
    return c;
}

std::vector<std::string> messages(const DrcResult& r) {
    std::vector<std::string> out;
    for (const Violation& v : r.violations) out.push_back(v.rule.name + " " + v.message);
    return out;
}

}  // namespace

TEST(DrcInterruption, StoppedRunLeavesCellAndTechnologyUsable) {
    tech::Technology tech;
    ASSERT_TRUE(tech.add_rule(DRCRule::min_width("W", {1, 0}, 100)));
    ASSERT_TRUE(tech.add_rule(DRCRule::min_spacing_intra("S", {1, 0}, 100)));
    const library::Cell cell = dense_cell(20000);
    const library::Cell twin = cell;

    g_left = 2;
    const util::InterruptPoll previous = util::set_interrupt_poll(stop_after_a_few);
    EXPECT_THROW(drc::checks::run_drc(cell, tech), util::Interrupted);
    util::set_interrupt_poll(previous);

    const DrcResult again = drc::checks::run_drc(cell, tech);
    EXPECT_EQ(messages(again), messages(drc::checks::run_drc(twin, tech)));
    EXPECT_FALSE(again.violations.empty());  // the narrow shape at least
}
