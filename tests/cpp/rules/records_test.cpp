/*
 * Checks the records the rule engine reports: the text forms and accessors of rule kinds, scopes
 * and severities, the DRCRule builders, the message, code and help of each DrcError variant, how a
 * violation is built and displayed, and how a DrcResult counts and passes. Most tests walk a table
 * of cases and compare each record's display, debug and name strings with fixed text, so any
 * change to a format shows up here as a failed comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/drc_error.hpp"
#include "rules/drc_result.hpp"
#include "rules/rule.hpp"
#include "rules/violation.hpp"

using namespace qel::rules;
using qel::ids::LayerId;

namespace {

// The largest 32- and 64-bit thresholds print in full; grid alignment and angle use the
// named-field debug form.
TEST(RuleKind, DisplayDebugAndName) {
    struct Case {
        RuleKind kind;
        const char* display;
        const char* debug;
        const char* name;
    };
    const Case cases[] = {
        {RuleKind::min_width(100), "minimum width (100 DBU)", "MinWidth(100)", "MinWidth"},
        {RuleKind::min_spacing(100), "minimum spacing (100 DBU)", "MinSpacing(100)", "MinSpacing"},
        {RuleKind::min_enclosure(20), "minimum enclosure (20 DBU)", "MinEnclosure(20)", "MinEnclosure"},
        {RuleKind::grid_alignment(5), "grid alignment (5 DBU)", "GridAlignment { grid_dbu: 5 }", "GridAlignment"},
        {RuleKind::angle(45), "angle (45° multiples)", "Angle { multiple: 45 }", "Angle"},
        {RuleKind::min_notch(50), "minimum notch (50 DBU)", "MinNotch(50)", "MinNotch"},
        {RuleKind::min_area(4000), "minimum area (4000 DBU²)", "MinArea(4000)", "MinArea"},
        {RuleKind::min_width(4294967295u), "minimum width (4294967295 DBU)", "MinWidth(4294967295)", "MinWidth"},
        {RuleKind::min_area(18446744073709551615ull), "minimum area (18446744073709551615 DBU²)",
         "MinArea(18446744073709551615)", "MinArea"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind.display_string(), c.display);
        EXPECT_EQ(c.kind.debug_string(), c.debug);
        EXPECT_EQ(c.kind.name(), c.name);
    }
}

// threshold and area_threshold are separate: an angle has no area, and a 2^40 area reads 0 from
// threshold rather than a truncated value. Kinds with equal numbers but different types compare
// unequal.
TEST(RuleKind, ThresholdAccessors) {
    EXPECT_EQ(RuleKind::angle(45).threshold(), 45u);
    EXPECT_EQ(RuleKind::angle(45).area_threshold(), 0u);
    EXPECT_EQ(RuleKind::min_area(1ull << 40).area_threshold(), 1ull << 40);
    EXPECT_EQ(RuleKind::min_area(1ull << 40).threshold(), 0u);  // never a truncated area
    EXPECT_NE(RuleKind::min_width(5), RuleKind::min_spacing(5));
}

// An intra scope has no other layer; involves compares the whole LayerId, datatype included.
TEST(RuleScope, DebugFormsAndInvolvement) {
    const RuleScope intra = RuleScope::intra_layer({1, 0});
    const RuleScope inter = RuleScope::inter_layer({31, 0}, {50, 2});
    EXPECT_EQ(intra.debug_string(), "IntraLayer(LayerId { layer: 1, datatype: 0 })");
    EXPECT_EQ(inter.debug_string(),
              "InterLayer { layer: LayerId { layer: 31, datatype: 0 }, other: LayerId { layer: 50, datatype: 2 } }");
    EXPECT_EQ(intra.other(), std::nullopt);
    EXPECT_EQ(inter.other(), (LayerId{50, 2}));
    EXPECT_TRUE(inter.involves({50, 2}));
    EXPECT_FALSE(inter.involves({50, 0}));  // datatypes count
    EXPECT_FALSE(intra.involves({0, 0}));   // the unused second slot never matches
}

// Display texts are lower case, debug texts capitalised, and Warning orders below Error as 0 and
// 1.
TEST(Severity, Texts) {
    EXPECT_EQ(display_string(Severity::Warning), "warning");
    EXPECT_EQ(display_string(Severity::Error), "error");
    EXPECT_EQ(debug_string(Severity::Warning), "Warning");
    EXPECT_EQ(debug_string(Severity::Error), "Error");
    EXPECT_EQ(static_cast<int>(Severity::Warning), 0);
    EXPECT_EQ(static_cast<int>(Severity::Error), 1);
}

// Every builder makes an Error rule; an inter-layer builder given the same layer twice keeps an
// inter-layer scope.
TEST(DRCRule, BuildersMakeErrorRulesWithFittingScopes) {
    const DRCRule e = DRCRule::min_enclosure("e", {31, 0}, {50, 0}, 20);
    EXPECT_EQ(e.kind, RuleKind::min_enclosure(20));
    EXPECT_EQ(e.scope, RuleScope::inter_layer({31, 0}, {50, 0}));
    EXPECT_EQ(e.severity, Severity::Error);
    EXPECT_EQ(e.primary_layer(), (LayerId{31, 0}));
    EXPECT_EQ(e.other_layer(), (LayerId{50, 0}));
    const DRCRule s = DRCRule::min_spacing_intra("s", {2, 1}, 7);
    EXPECT_EQ(s.scope, RuleScope::intra_layer({2, 1}));
    EXPECT_EQ(s.other_layer(), std::nullopt);
    EXPECT_EQ(DRCRule::min_spacing_inter("x", {3, 0}, {3, 0}, 1).scope, RuleScope::inter_layer({3, 0}, {3, 0}));
}

TEST(DrcError, MessagesCodesAndHelp) {
    struct Case {
        DrcError error;
        const char* message;
        const char* code;
        std::optional<std::string> help;
    };
    // Each variant has its own message and a code prefixed "drc::"; only InternalInvariant and
    // ShapeRejected carry help text.
    const Case cases[] = {
        {DrcError::ScopeMismatch{RuleKind::min_enclosure(20), RuleScope::intra_layer({1, 0})},
         "The rule type 'MinEnclosure(20)' cannot be applied to the scope 'IntraLayer(LayerId { layer: 1, datatype: "
         "0 })'",
         "drc::scope_mismatch", std::nullopt},
        {DrcError::MissingField{"r", "layer"}, "Cannot create rule 'r': the field 'layer' is required",
         "drc::missing_field", std::nullopt},
        {DrcError::LayerNotFound{"top", {3, 4}},
         "Cell 'top' cannot be checked: layer LayerId { layer: 3, datatype: 4 } contains no geometry",
         "drc::layer_not_found", std::nullopt},
        {DrcError::DuplicateRuleName{"w"}, "duplicate DRC rule name: 'w'", "drc::duplicate_rule_name", std::nullopt},
        {DrcError::UnknownRule{"nope"}, "unknown DRC rule: 'nope'", "drc::unknown_rule", std::nullopt},
        {DrcError::InternalInvariant{"stale cache"}, "DRC internal invariant violated: stale cache",
         "drc::internal_invariant",
         "This is a bug in the DRC engine, not your layout or rules.\nContext: stale cache"},
        {DrcError::ShapeRejected{"top", {1, 0}},
         "shape rejected on layer LayerId { layer: 1, datatype: 0 } in cell 'top': violates DRC constraints",
         "drc::shape_rejected",
         "Use `add_shape_relative` to place the shape so spacing/enclosure rules are satisfied by construction:\n"
         "  cell.add_shape_relative(layer, anchor=existing_shape, size=(w, h), side=Side.RIGHT, align=Align.CENTER, "
         "gap=min_spacing)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.help(), c.help) << c.code;
    }
    // A copy keeps its variant: get_if finds UnknownRule with its name and returns null for any
    // other variant.
    const DrcError copy = cases[4].error;
    ASSERT_NE(copy.get_if<DrcError::UnknownRule>(), nullptr);
    EXPECT_EQ(copy.get_if<DrcError::UnknownRule>()->name, "nope");
    EXPECT_EQ(copy.get_if<DrcError::ShapeRejected>(), nullptr);
}

// Builds a min_width violation on layer 31 in cell 'top' with the given severity and rule name.
Violation violation(Severity s, const char* name = "r") {
    DRCRule rule = DRCRule::min_width(name, {31, 0}, 100);
    rule.severity = s;
    return make_violation("top", 31, 0, std::nullopt, rule, 50.0, 50.0, ViolationPoint{1, 2}, 100, "too thin");
}

TEST(Violation, MakeViolationCopiesEverything) {
    DRCRule rule = DRCRule::min_spacing_inter("sp", {31, 0}, {32, 0}, 70);
    const Violation v = make_violation("cellA", 31, 7, LayerId{32, 0}, rule, 12.5, 57.5,
                                       ViolationEdge{0, 0, 10, 0}, 70, "too close");
    // The violation holds its own rule, so renaming the original afterwards leaves v.rule.name as
    // "sp".
    rule.name = "changed";  // the violation holds its own copy
    EXPECT_EQ(v.rule.name, "sp");
    EXPECT_EQ(v.location.cell_name, "cellA");
    EXPECT_EQ(v.location.layer, (LayerId{31, 7}));
    EXPECT_EQ(v.location.other_layer, (LayerId{32, 0}));
    const auto* edge = std::get_if<ViolationEdge>(&v.location.geometry);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->x1, 10);
    EXPECT_EQ(v.actual_dbu, 12.5);
    EXPECT_EQ(v.deficit_dbu, 57.5);
    EXPECT_EQ(v.required_dbu, 70u);
    EXPECT_EQ(v.message, "too close");
}

TEST(Violation, DisplayShowsLayerNumberOnly) {
    const Violation err =
        make_violation("top", 31, 7, std::nullopt, DRCRule::min_width("minWidth.M1", {31, 7}, 100), 50, 50,
                       ViolationPoint{}, 100, "width 50 DBU is below 100 DBU");
    // The display shows the layer number 31 without the datatype 7, with the severity in brackets
    // before the rule name.
    EXPECT_EQ(err.display_string(),
              "[error] minWidth.M1 — minimum width (100 DBU) in cell 'top' on layer 31: width 50 DBU is below 100 DBU");
    EXPECT_EQ(violation(Severity::Warning, "g").display_string(),
              "[warning] g — minimum width (100 DBU) in cell 'top' on layer 31: too thin");
}

TEST(DrcResult, CountsAndPassed) {
    struct Case {
        std::vector<Severity> severities;
        size_t skipped;
        size_t errors, warnings;
        bool passed;
    };
    // Only Error violations fail a run: warnings and skipped rules are counted or kept but leave
    // passed true.
    const Case cases[] = {
        {{}, 0, 0, 0, true},
        {{}, 3, 0, 0, true},  // skipped rules never fail a run
        {{Severity::Warning}, 0, 0, 1, true},
        {{Severity::Error}, 0, 1, 0, false},
        {{Severity::Warning, Severity::Error, Severity::Warning}, 1, 1, 2, false},
    };
    for (const Case& c : cases) {
        DrcResult r;
        for (Severity s : c.severities) r.violations.push_back(violation(s));
        for (size_t i = 0; i < c.skipped; ++i)
            r.skipped.push_back(SkippedRule{DRCRule::min_width("n", {1, 0}, 1), "MinNotch check not yet implemented"});
        EXPECT_EQ(r.error_count(), c.errors);
        EXPECT_EQ(r.warning_count(), c.warnings);
        EXPECT_EQ(r.passed(), c.passed);
    }
}

}  // namespace
