// Legalizer settings: size validation, its messages, and the derivation
// from a technology.
#include <gtest/gtest.h>

#include "legalize/config.hpp"
#include "util/warning_sink.hpp"

using namespace qel;
using namespace qel::legalize;

namespace {

// make accepts a step only when step equals grid times 2^n: 8/2 = 2², 2/2 = 2⁰. Otherwise the
// error gives the nearest valid value. 6 on grid 2 lies between 4 and 8 and the tie goes to 4, and
// 10 on grid 4 gives 8. A step below the grid, including 0, gives the grid itself. 4294967295 on
// grid 1 gives 2³¹, since 2³² does not fit in u32. Grid 0 gives 0.
TEST(LegalizeConfig, StepValidation) {
    struct Case { uint32_t step, grid; const char* error; };
    const Case cases[] = {
        {8, 2, nullptr},
        {2, 2, nullptr},
        {1, 1, nullptr},
        {1024, 4, nullptr},
        {6, 2, "step_size must be grid_size * 2^n (grid_size=2), got 6 \u2014 nearest valid value is 4"},
        {1, 2, "step_size must be grid_size * 2^n (grid_size=2), got 1 \u2014 nearest valid value is 2"},
        {0, 2, "step_size must be grid_size * 2^n (grid_size=2), got 0 \u2014 nearest valid value is 2"},
        {10, 4, "step_size must be grid_size * 2^n (grid_size=4), got 10 \u2014 nearest valid value is 8"},
        {4294967295u, 1,
         "step_size must be grid_size * 2^n (grid_size=1), got 4294967295 \u2014 nearest valid value is 2147483648"},
        {5, 0, "step_size must be grid_size * 2^n (grid_size=0), got 5 \u2014 nearest valid value is 0"},
    };
    // A valid config comes with defaults: no minimum width, no explode size, 200 iterations,
    // inward.
    for (const Case& c : cases) {
        const auto cfg = LegalizeConfig::make(c.step, c.grid);
        if (!c.error) {
            ASSERT_TRUE(cfg.has_value()) << c.step << "/" << c.grid;
            EXPECT_EQ(cfg->step_size, c.step);
            EXPECT_EQ(cfg->grid_size, c.grid);
            EXPECT_FALSE(cfg->min_width);
            EXPECT_FALSE(cfg->min_explode_size);
            EXPECT_EQ(cfg->max_iterations, 200u);
            EXPECT_FALSE(cfg->outward);
        } else {
            ASSERT_FALSE(cfg.has_value()) << c.step << "/" << c.grid;
            EXPECT_EQ(cfg.error().message(), c.error);
        }
    }
    // Besides the nearest value, the error variant carries the grid times 2, 4 and 8 (4, 8, 16 for
    // grid 2).
    const auto e = LegalizeConfig::make(6, 2).error();
    const auto& v = std::get<LegalizeConfigError::NotPowerOfTwoMultiple>(e.value());
    EXPECT_EQ(v.name, "step_size");
    EXPECT_EQ(v.value, 6u);
    EXPECT_EQ(v.nearest, 4u);
    EXPECT_EQ(v.grid_x2, 4u);
    EXPECT_EQ(v.grid_x4, 8u);
    EXPECT_EQ(v.grid_x8, 16u);
    EXPECT_EQ(LegalizeConfigError(LegalizeConfigError::ZeroMinWidth{}).message(), "min_width must be greater than zero");
}

// The explode size follows the same grid times 2^n rule but leaves the step alone. 8 = 4·2 is
// accepted, and 12 lies midway between 8 and 16 and names 8. explode_unit is the explode size when
// set, else the grid (4 here).
TEST(LegalizeConfig, MinExplodeSize) {
    const auto base = *LegalizeConfig::make(32, 4);
    const auto ok = base.with_min_explode_size(8);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->min_explode_size, 8u);
    EXPECT_EQ(ok->explode_unit(), 8u);
    EXPECT_EQ(base.explode_unit(), 4u);
    EXPECT_EQ(ok->step_size, 32u);
    const auto bad = base.with_min_explode_size(12);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(),
              "min_explode_size must be grid_size * 2^n (grid_size=4), got 12 \u2014 nearest valid value is 8");
}

// Builds a technology with the given DRC grid and rules. A rejected add_rule is recorded as a
// failure but the rule is simply left out.
tech::Technology tech_with(uint32_t grid, std::vector<rules::DRCRule> rules) {
    tech::Technology t;
    t.set_drc_grid_dbu(grid);
    for (auto& r : rules) EXPECT_TRUE(t.add_rule(std::move(r)).has_value());
    return t;
}

// from_technology takes the first enabled min-width rule on exactly this layer and datatype, on
// either side of an inter-layer rule, as min_width. It derives the step from that width. A valid
// width becomes the step unchanged (64 on grid 1). 100 on grid 1 is snapped down to 64 with a
// warning, while 5 on grid 8 rises to 8. With no rule the step is the grid, and on grid 0 it is
// the width itself without a warning.
TEST(LegalizeConfig, FromTechnology) {
    const ids::LayerId m1{1, 0}, m2{2, 0}, m1_dt{1, 5};
    struct Case {
        const char* what;
        uint32_t grid;
        std::vector<rules::DRCRule> rules;
        std::vector<std::string> disabled;
        ids::LayerId layer;
        std::optional<uint32_t> min_width;
        uint32_t step;
        std::string warning;
    };
    const std::string snapped =
        "[legalize] warning: step_size=100 is not grid_size*2^n (grid_size=1), snapped to 64. Quadtree subdivision "
        "requires sizes of the form grid_size*2^n so that repeated halving stays grid-aligned.";
    const Case cases[] = {
        {"snapped", 1, {rules::DRCRule::min_width("w", m1, 100)}, {}, m1, 100, 64, snapped},
        {"exact", 1, {rules::DRCRule::min_width("w", m1, 64)}, {}, m1, 64, 64, ""},
        {"no rule", 5, {rules::DRCRule::min_spacing_intra("s", m1, 100)}, {}, m1, std::nullopt, 5, ""},
        {"other layer", 2, {rules::DRCRule::min_width("w", m2, 100)}, {}, m1, std::nullopt, 2, ""},
        {"datatype differs", 2, {rules::DRCRule::min_width("w", m1, 100)}, {}, m1_dt, std::nullopt, 2, ""},
        {"first enabled wins", 4,
         {rules::DRCRule::min_width("a", m1, 100), rules::DRCRule::min_width("b", m1, 32)}, {"a"}, m1, 32, 32, ""},
        {"width below grid", 8, {rules::DRCRule::min_width("w", m1, 5)}, {}, m1, 5, 8,
         "[legalize] warning: step_size=5 is not grid_size*2^n (grid_size=8), snapped to 8. Quadtree subdivision "
         "requires sizes of the form grid_size*2^n so that repeated halving stays grid-aligned."},
        // A grid of 0 cannot be halved onto: the step is the width itself
        // (legalize_polygon then collapses everything, see legalize_test).
        {"grid 0", 0, {rules::DRCRule::min_width("w", m1, 100)}, {}, m1, 100, 100, ""},
        {"grid 0, no rule", 0, {}, {}, m1, std::nullopt, 0, ""},
        // An inter-layer rule naming the layer on either side counts.
        {"inter-layer", 4,
         {{"x", rules::RuleKind::min_width(16), rules::RuleScope::inter_layer(m2, m1), rules::Severity::Error}}, {}, m1, 16,
         16, ""},
    };
    for (const Case& c : cases) {
        auto tech = tech_with(c.grid, c.rules);
        for (const auto& name : c.disabled) ASSERT_TRUE(tech.disable_rule(name).has_value());
        // The collector is set up before from_technology runs and read afterwards. The test
        // compares its lines against the one expected warning, or against none.
        util::CollectWarnings warnings;
        const LegalizeConfig cfg = LegalizeConfig::from_technology(tech, c.layer);
        if (c.warning.empty())
            EXPECT_TRUE(warnings.lines().empty()) << c.what;
        else
            EXPECT_EQ(warnings.lines(), std::vector<std::string>{c.warning}) << c.what;
        // min_width stays empty when no enabled rule matches the layer.
        EXPECT_EQ(cfg.min_width, c.min_width) << c.what;
        EXPECT_EQ(cfg.step_size, c.step) << c.what;
        EXPECT_EQ(cfg.grid_size, c.grid) << c.what;
        EXPECT_FALSE(cfg.min_explode_size);
        EXPECT_EQ(cfg.max_iterations, 200u);
        EXPECT_FALSE(cfg.outward);
    }
}

}  // namespace
