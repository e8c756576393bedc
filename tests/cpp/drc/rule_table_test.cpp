// The rule table: what the driver does with each kind and scope, the
// implicit rules, and the table's own consistency (every row a kind's, every
// checked row rereadable by the insertion check).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drc/rule_table.hpp"

using namespace qel;
using namespace qel::rules;
using ids::LayerId;

namespace {

// The seven rule-kind tags that the consistency loop walks through. kind_row is looked up for each
// of them.
constexpr RuleKind::Tag kTags[] = {RuleKind::Tag::MinWidth,      RuleKind::Tag::MinSpacing, RuleKind::Tag::MinEnclosure,
                                   RuleKind::Tag::GridAlignment, RuleKind::Tag::Angle,      RuleKind::Tag::MinNotch,
                                   RuleKind::Tag::MinArea};

TEST(RuleTable, EveryKindHasItsRowAndEveryCheckedScopeARecheck) {
    for (RuleKind::Tag tag : kTags) {
        // kind_row must return the row whose tag is the one asked for.
        const drc::KindRow& row = drc::kind_row(tag);
        EXPECT_EQ(row.tag, tag);
        for (const drc::ScopeRow* scope : {&row.intra, &row.inter})
            EXPECT_EQ(scope->check != nullptr, scope->recheck != nullptr) << int(tag);
    }
}

// The driver's decision per kind and scope: checked, skipped with a reason,
// or ignored.
TEST(RuleTable, DriverDecisionPerKindAndScope) {
    const LayerId a{1, 0}, b{2, 0};
    struct Case {
        RuleKind kind;
        bool inter;
        bool checked;
        std::optional<std::string> skipped;
    };
    // A case with checked false and no reason, such as min width or grid across layers, is ignored
    // silently. Grid values of 0 and 2147483648 are skipped, with the value written in the reason
    // text.
    const Case cases[] = {
        {RuleKind::min_width(10), false, true, std::nullopt},
        {RuleKind::min_width(10), true, false, std::nullopt},
        {RuleKind::min_spacing(10), false, true, std::nullopt},
        {RuleKind::min_spacing(10), true, true, std::nullopt},
        {RuleKind::min_enclosure(10), false, false, "MinEnclosure requires InterLayer scope"},
        {RuleKind::min_enclosure(10), true, true, std::nullopt},
        {RuleKind::grid_alignment(5), false, true, std::nullopt},
        {RuleKind::grid_alignment(0), false, false, "GridAlignment grid of 0 DBU cannot be checked"},
        {RuleKind::grid_alignment(2147483648u), false, false,
         "GridAlignment grid of 2147483648 DBU cannot be checked"},
        {RuleKind::grid_alignment(5), true, false, std::nullopt},
        {RuleKind::angle(90), false, true, std::nullopt},
        {RuleKind::angle(0), false, false, "Angle multiple of 0° cannot be checked"},
        {RuleKind::angle(90), true, false, std::nullopt},
        {RuleKind::min_notch(10), false, false, "MinNotch check not yet implemented"},
        {RuleKind::min_notch(10), true, false, "MinNotch check not yet implemented"},
        {RuleKind::min_area(100), false, false, "MinArea check not yet implemented"},
        {RuleKind::min_area(100), true, false, "MinArea check not yet implemented"},
    };
    for (const Case& c : cases) {
        const DRCRule rule{"r", c.kind, c.inter ? RuleScope::inter_layer(a, b) : RuleScope::intra_layer(a),
                           Severity::Error};
        // evaluated and skip_reason are both queried for every case, so a rule can never be both
        // checked and skipped.
        EXPECT_EQ(drc::evaluated(rule), c.checked) << rule.kind.debug_string() << " inter " << c.inter;
        EXPECT_EQ(drc::skip_reason(rule), c.skipped) << rule.kind.debug_string() << " inter " << c.inter;
    }
}

// Reduces rules to their names so whole rule lists can be compared in one assertion.
std::vector<std::string> names(const std::vector<DRCRule>& rules) {
    std::vector<std::string> out;
    for (const DRCRule& r : rules) out.push_back(r.name);
    return out;
}

TEST(RuleTable, ImplicitRules) {
    const std::vector<LayerId> keys{{7, 0}, {3, 2}, {7, 1}};
    tech::Technology t;
    // A DRC grid of 0 turns the implicit grid rules off.
    t.set_drc_grid_dbu(0);
    // No grid: angle rules only, one per key, in key order.
    EXPECT_EQ(names(drc::implicit_rules(keys, t)), (std::vector<std::string>{"angle.7", "angle.3", "angle.7"}));
    t.set_drc_grid_dbu(5);
    // With a grid, all grid rules come first in key order, then all angle rules in the same order.
    // Each one is intra-layer on its full layer id, with a 45° multiple and error severity.
    const std::vector<DRCRule> all = drc::implicit_rules(keys, t);
    ASSERT_EQ(names(all),
              (std::vector<std::string>{"grid.7", "grid.3", "grid.7", "angle.7", "angle.3", "angle.7"}));
    EXPECT_EQ(all[2].kind, RuleKind::grid_alignment(5));
    EXPECT_EQ(all[2].scope, RuleScope::intra_layer({7, 1}));
    EXPECT_EQ(all[4].kind, RuleKind::angle(45));
    EXPECT_EQ(all[4].severity, Severity::Error);
    // An enabled intra-layer Angle rule on a layer number replaces its
    // implicit rule for every datatype; a disabled or inter-layer one does not.
    ASSERT_TRUE(t.add_rule({"A7", RuleKind::angle(90), RuleScope::intra_layer({7, 5}), Severity::Warning}).has_value());
    ASSERT_TRUE(t.add_rule({"A3", RuleKind::angle(90), RuleScope::intra_layer({3, 0}), Severity::Warning}).has_value());
    ASSERT_TRUE(t.add_rule({"X", RuleKind::angle(90), RuleScope::inter_layer({9, 0}, {3, 0}), Severity::Warning}).has_value());
    ASSERT_TRUE(t.disable_rule("A3").has_value());
    // A7 is on (7,5), yet it removes the angle rule from both (7,0) and (7,1). A3 is disabled, so
    // angle.3 stays. X is inter-layer and does not count.
    EXPECT_EQ(names(drc::implicit_rules(keys, t)),
              (std::vector<std::string>{"grid.7", "grid.3", "grid.7", "angle.3"}));
}

}  // namespace
