/*
 * Checks how DRC violations become text: make builds a single-rule violation in cell "top",
 * build_diagnostic turns it into a code, title, help, layout source, span and label,
 * violation_summary_line gives the one-line form, and the render_* calls join diagnostics and a
 * closing summary into a report. Tables of cases pin the exact strings per rule kind and per
 * geometry, including how numbers are rounded. Later tests add source contexts as related notes,
 * the counted summary, report layout with colour on and off, and the note for skipped rules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "diag/render.hpp"
#include "drc/reporting.hpp"
#include "rules/drc_result.hpp"
#include "rules/violation.hpp"
#include "util/number_format.hpp"

using namespace qel::drc;
using namespace qel::rules;
using qel::geo::PolygonF64;
using qel::geo::Vector2;
using qel::ids::LayerId;

namespace {

// Wraps the vertices as an unclassified polygon so region geometries can be written inline as
// vertex lists.
PolygonF64 region(std::vector<Vector2> pts) { return PolygonF64(std::move(pts), qel::geo::PolygonKind::Unclassified); }

// Builds a violation in cell "top" on (layer, 0) with no other layer and message "msg", from a
// rule scoped intra-layer to that same layer id, so every expected string below can assume that
// cell, that layer and datatype 0.
Violation make(RuleKind kind, Severity severity, ViolationGeometry geometry, double actual, double deficit,
               uint32_t required, std::string rule_name = "R", uint16_t layer = 1) {
    DRCRule rule{std::move(rule_name), kind, RuleScope::intra_layer({layer, 0}), severity};
    return make_violation("top", layer, 0, std::nullopt, rule, actual, deficit, std::move(geometry), required, "msg");
}

// no_decimals rounds half to even, so 0.5 gives "0", 1.5 gives "2" and 2.5 gives "2". It keeps the
// sign of a negative that rounds to zero (-0.4 gives "-0"). Large values are written out in full
// with no exponent, and NaN and infinities come out as words.
TEST(NumberForms, NoDecimalsRoundsHalvesToEvenAndKeepsSpecials) {
    struct Case {
        double in;
        const char* out;
    };
    const Case cases[] = {{0.5, "0"},     {1.5, "2"},         {2.5, "2"},
                          {-0.4, "-0"},   {49.6, "50"},       {1e20, "100000000000000000000"},
                          {-7.0, "-7"},   {std::nan(""), "NaN"}, {-INFINITY, "-inf"}};
    for (const Case& c : cases) EXPECT_EQ(qel::util::no_decimals(c.in), c.out) << c.in;
}

// Each rule kind has its own code, help sentence and summary measure. The title is built from the
// kind's display string.
TEST(BuildDiagnostic, CodeHelpAndSummaryMeasureByKind) {
    struct Case {
        RuleKind kind;
        double actual, deficit;
        uint32_t required;
        const char* code;
        const char* help;
        const char* measure;
    };
    // Actual and deficit are rounded with no_decimals in most texts: 49.6 shows as 50 and 50.4 as
    // 50, and a grid deficit of 1.4 shows as "off-grid by 1". The spacing help is the exception:
    // it prints the deficit as given, so 29.25 stays 29.25. The angle measure uses only the
    // multiple, 45, not the actual or the deficit.
    const Case cases[] = {
        {RuleKind::min_width(100), 49.6, 50.4, 100, "drc::min_width",
         "Widen the shape to at least 100 DBU (currently 50 DBU, deficit 50 DBU)", "width 50/100 DBU"},
        {RuleKind::min_spacing(100), 70, 30, 100, "drc::min_spacing",
         "Use place_relative in the future for correct-by-construction spacing, or move shapes to be at least 30 DBU",
         "spacing 70/100 DBU"},
        {RuleKind::min_spacing(100), 70, 29.25, 100, "drc::min_spacing",
         "Use place_relative in the future for correct-by-construction spacing, or move shapes to be at least 29.25 "
         "DBU",
         "spacing 70/100 DBU"},
        {RuleKind::min_enclosure(20), 5, 15, 20, "drc::min_enclosure",
         "Extend enclosure to at least 20 DBU (currently 5 DBU)", "enclosure 5/20 DBU"},
        {RuleKind::grid_alignment(5), 3, 1.4, 5, "drc::grid_alignment",
         "Change shape to lie on a 5 DBU grid, or use use the legalisation function to legalize the shape "
         "automatically",
         "off-grid by 1 DBU (grid 5)"},
        {RuleKind::angle(45), 30, 15, 0, "drc::angle",
         "Adjust edges to be multiples of 45°, or use use the legalisation function to legalize the shape "
         "automatically",
         "non-45° multiple angle"},
        {RuleKind::min_notch(50), 20, 30, 50, "drc::min_notch", "Increase notch to at least 50 DBU (currently 20 DBU)",
         "notch 20/50 DBU"},
        {RuleKind::min_area(4000), 2500, 1500, 4000, "drc::min_area",
         "Increase shape area to at least 4000 DBU² (currently 2500 DBU²)", "area 2500/4000 DBU²"},
    };
    for (const Case& c : cases) {
        // A point geometry at (3,7) is used for every kind, so only the kind-dependent parts of
        // the texts change between cases.
        const Violation v = make(c.kind, Severity::Error, ViolationPoint{3, 7}, c.actual, c.deficit, c.required);
        const DrcDiagnostic d = build_diagnostic(v, std::nullopt, std::nullopt);
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.help_text, c.help);
        EXPECT_EQ(d.title, "[error] R — " + c.kind.display_string() + " in cell 'top'");
        // An error-severity violation starts its summary line with ✕. After the measure come the
        // layer and the place, each set off by an em dash.
        EXPECT_EQ(violation_summary_line(v), std::string("✕ R — ") + c.measure + " — layer 1 — at (3,7)");
    }
}

// The geometry alone decides the source text of the layout snippet and the place in the summary
// line. The source uses spaced coordinates and "->", while the summary is compact and uses "→".
TEST(BuildDiagnostic, SourceTextLabelAndSpanByGeometry) {
    struct Case {
        ViolationGeometry geometry;
        const char* source;
        const char* place;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A region is reduced to its bounding box, and each corner is rounded half to even: x 0.4 and
    // 50.5 give 0 and 50, and y 1000.6 gives 1001. NaN coordinates are left out one axis at a
    // time, so (nan,5), (10,nan) and (20,30) give the box (10,5)..(20,30). An empty polygon prints
    // the untouched start values of the min/max scan, infinity and minus infinity.
    const Case cases[] = {
        {ViolationPoint{-3, 7}, "layer 9 | vertex (-3, 7)", "at (-3,7)"},
        {ViolationEdge{0, 1, 200, -5}, "layer 9 | edge (0,1) -> (200,-5)", "edge (0,1)→(200,-5)"},
        {ViolationRegion{region({{0.4, 0}, {50.5, 0}, {50.5, 1000.6}, {0.4, 1000.6}})},
         "layer 9 | region (0,0) .. (50,1001)", "region (0,0)..(50,1001)"},
        {ViolationRegion{region({{nan, 5}, {10, nan}, {20, 30}})}, "layer 9 | region (10,5) .. (20,30)",
         "region (10,5)..(20,30)"},
        {ViolationRegion{region({})}, "layer 9 | region (inf,inf) .. (-inf,-inf)", "region (inf,inf)..(-inf,-inf)"},
    };
    for (const Case& c : cases) {
        const Violation v = make(RuleKind::min_width(100), Severity::Warning, c.geometry, 50, 50, 100, "W", 9);
        const DrcDiagnostic d = build_diagnostic(v, std::nullopt, std::nullopt);
        EXPECT_EQ(d.layout_source.text, c.source);
        EXPECT_EQ(d.layout_source.name, "Layout [cell 'top']");
        EXPECT_EQ(d.layout_span.offset, 0u);
        // The span always starts at 0 and covers the whole source text, so the underline runs the
        // full length of the layout line.
        EXPECT_EQ(d.layout_span.length, d.layout_source.text.size());
        EXPECT_EQ(d.layout_label, "actual: 50 DBU, required: 100 DBU");
        EXPECT_EQ(d.severity, qel::diag::Severity::Warning);
        EXPECT_TRUE(d.related.empty());
        // A warning starts its summary line with ⚠ instead of ✕.
        EXPECT_EQ(violation_summary_line(v), std::string("⚠ W — width 50/100 DBU — layer 9 — ") + c.place);
    }
}

// The rule is scoped to layer (2, 7), yet the source shows only "layer 2": the datatype is
// dropped.
TEST(BuildDiagnostic, LayerIsTheLayerNumberOnly) {
    DRCRule rule{"g", RuleKind::grid_alignment(5), RuleScope::intra_layer({2, 7}), Severity::Error};
    const Violation v = make_violation("top", 2, 7, std::nullopt, rule, 3, 1, ViolationPoint{3, 7}, 5, "off grid");
    EXPECT_EQ(build_diagnostic(v, std::nullopt, std::nullopt).layout_source.text, "layer 2 | vertex (3, 7)");
}

TEST(SourceContexts, TrimmedNamedAndOrderedCreationFirst) {
    // The trimming removes ASCII spaces and tabs, and also U+00A0 and U+3000 around the call in
    // the second context.
    const SourceContext created{"script.py", "   cell.add_shape(l, s)\t  ", 12, 5};
    const SourceContext checked{"check.py", "\u00a0run()\u3000", 1, 0};
    const ContextDiagnostic c = source_context_to_diagnostic(created, "shape created here");
    // The source name is the file, line and column joined by colons.
    EXPECT_EQ(c.source.name, "script.py:12:5");
    EXPECT_EQ(c.source.text, "cell.add_shape(l, s)");
    EXPECT_EQ(c.span.offset, 0u);
    EXPECT_EQ(c.span.length, c.source.text.size());
    EXPECT_EQ(c.label, "shape created here");
    EXPECT_EQ(source_context_to_diagnostic(checked, "x").source.text, "run()");
    // A snippet made only of whitespace trims to an empty source text.
    EXPECT_EQ(source_context_to_diagnostic({"f", "  \t ", 0, 0}, "x").source.text, "");

    const Violation v = make(RuleKind::min_width(100), Severity::Error, ViolationPoint{0, 0}, 50, 50, 100);
    // Related notes come in a fixed order: the creation context first, labelled "shape created
    // here", then the check context, labelled "check invoked here". An absent context adds no
    // note, so passing only the check context gives one.
    const DrcDiagnostic d = build_diagnostic(v, created, checked);
    ASSERT_EQ(d.related.size(), 2u);
    EXPECT_EQ(d.related[0].label, "shape created here");
    EXPECT_EQ(d.related[1].label, "check invoked here");
    EXPECT_EQ(d.related[1].source.name, "check.py:1:0");
    EXPECT_EQ(build_diagnostic(v, std::nullopt, checked).related.size(), 1u);

    // render_violation takes only the check context, so its output has the check note and never
    // the creation note.
    const std::string text = render_violation(v, checked, false);
    EXPECT_NE(text.find("note: check invoked here"), std::string::npos);
    EXPECT_EQ(text.find("shape created here"), std::string::npos);
}

TEST(Summary, PassAndCountedForms) {
    // With no violations the summary is a single advice-level line with no help section.
    const std::string pass = render_summary({}, false);
    EXPECT_EQ(pass, "advice[drc::summary]: DRC passed: no violations found\n");
    EXPECT_EQ(pass.find("help"), std::string::npos);

    const std::vector<Violation> vs = {
        make(RuleKind::grid_alignment(5), Severity::Error, ViolationPoint{3, 7}, 3, 1, 5, "grid.2", 2),
        make(RuleKind::min_width(100), Severity::Warning, ViolationPoint{0, 0}, 50, 50, 100, "W"),
    };
    EXPECT_EQ(violation_summary_line(vs[0]), "✕ grid.2 — off-grid by 1 DBU (grid 5) — layer 2 — at (3,7)");
    const SummaryDiagnostic s = build_summary(vs);
    // The title counts all violations and then breaks them down by severity.
    EXPECT_EQ(s.title, "DRC complete: 2 violation(s) (1 error(s), 1 warning(s))");
    EXPECT_EQ(s.code, "drc::summary");
    EXPECT_EQ(s.severity, qel::diag::Severity::Error);
    // The help text is the summary line of each violation in input order, joined by single
    // newlines with no trailing newline.
    EXPECT_EQ(s.help_text, violation_summary_line(vs[0]) + "\n" + violation_summary_line(vs[1]));
    // Only warnings: still an error-level summary.
    EXPECT_EQ(build_summary(std::span(vs).subspan(1)).severity, qel::diag::Severity::Error);
}

TEST(Report, DiagnosticsSeparatedByOneBreakThenTheSummary) {
    const std::vector<Violation> vs = {
        make(RuleKind::min_width(100), Severity::Error, ViolationPoint{0, 0}, 50, 50, 100, "A"),
        make(RuleKind::min_spacing(100), Severity::Warning, ViolationPoint{5, 5}, 70, 30, 100, "B"),
        make(RuleKind::angle(45), Severity::Error, ViolationPoint{9, 9}, 30, 15, 0, "C"),
    };
    const SourceContext ctx{"a.py", "x = 1", 3, 1};
    // The creation list has fewer entries than there are violations. The expected text treats a
    // missing entry like std::nullopt, so vs[2] is rendered without a creation note.
    const std::vector<std::optional<SourceContext>> created = {std::nullopt, ctx};  // shorter than vs
    const std::optional<SourceContext> checked = SourceContext{"b.py", "check()", 9, 2};
    for (bool color : {false, true}) {
        // The expected report is each violation's diagnostic followed by one newline, and then the
        // summary. The same layout must hold with colour on and with colour off.
        const std::string expected = render_diagnostic(build_diagnostic(vs[0], std::nullopt, checked), color) + "\n" +
                                     render_diagnostic(build_diagnostic(vs[1], ctx, checked), color) + "\n" +
                                     render_diagnostic(build_diagnostic(vs[2], std::nullopt, checked), color) +
                                     "\n" + render_summary(vs, color);
        EXPECT_EQ(render_report_with_sources(vs, created, checked, color), expected);
    }
    const std::string plain = render_report_with_sources(vs, created, checked, false);
    // The creation context is attached to vs[1] only, so the plain report must hold that note
    // exactly once.
    size_t created_notes = 0;
    for (size_t p = plain.find("note: shape created here"); p != std::string::npos;
         p = plain.find("note: shape created here", p + 1))
        ++created_notes;
    EXPECT_EQ(created_notes, 1u);
    // With no violations the report is just the pass summary, and the creation and check contexts
    // are ignored.
    EXPECT_EQ(render_report_with_sources({}, created, checked, false), render_summary({}, false));
}

// A driver result renders as its report, then a note on skipped rules when
// there are any.
TEST(Report, DriverResultAddsTheSkippedNote) {
    DrcResult r;
    r.violations = {make(RuleKind::min_width(100), Severity::Error, ViolationPoint{0, 0}, 50, 50, 100, "A")};
    // With nothing skipped, a driver result renders exactly as its report with no creation or
    // check contexts.
    for (bool color : {false, true})
        EXPECT_EQ(render_result(r, color), render_report_with_sources(r.violations, {}, std::nullopt, color));
    const DRCRule notch{"N", RuleKind::min_notch(5), RuleScope::intra_layer({1, 0}), Severity::Error};
    // The note counts skipped entries rather than distinct rules. The same rule listed twice gives
    // "2 rules", and the reason texts do not appear.
    r.skipped = {{notch, "MinNotch check not yet implemented"}, {notch, "again"}};
    EXPECT_EQ(render_result(r, false), render_report_with_sources(r.violations, {}, std::nullopt, false) +
                                           "\n  (2 rules skipped — check not yet implemented)\n");
}

TEST(Report, OneErrorOneWarningRendersAsDocumented) {
    const std::vector<Violation> vs = {
        make(RuleKind::min_width(100), Severity::Error,
             ViolationRegion{region({{0, 0}, {50, 0}, {50, 1000}, {0, 1000}})}, 50, 50, 100, "M1.W"),
        make(RuleKind::min_spacing(100), Severity::Warning, ViolationEdge{50, 0, 120, 0}, 70, 30, 100, "M1.S"),
    };
    // Shows the whole plain layout. The underline is as long as the layout line, and the label
    // follows it. A blank line separates diagnostics. In the summary, help lines after the first
    // are indented to line up under the first one.
    EXPECT_EQ(render_report_with_sources(vs, {}, std::nullopt, false),
              "error[drc::min_width]: [error] M1.W — minimum width (100 DBU) in cell 'top'\n"
              "  ╭─ Layout [cell 'top']\n"
              "  │\n"
              "  │ layer 1 | region (0,0) .. (50,1000)\n"
              "  │ ─────────────────────────────────── actual: 50 DBU, required: 100 DBU\n"
              "  ╰─\n"
              "  help: Widen the shape to at least 100 DBU (currently 50 DBU, deficit 50 DBU)\n"
              "\n"
              "warning[drc::min_spacing]: [warning] M1.S — minimum spacing (100 DBU) in cell 'top'\n"
              "  ╭─ Layout [cell 'top']\n"
              "  │\n"
              "  │ layer 1 | edge (50,0) -> (120,0)\n"
              "  │ ──────────────────────────────── actual: 70 DBU, required: 100 DBU\n"
              "  ╰─\n"
              "  help: Use place_relative in the future for correct-by-construction spacing, or move shapes to be "
              "at least 30 DBU\n"
              "\n"
              "error[drc::summary]: DRC complete: 2 violation(s) (1 error(s), 1 warning(s))\n"
              "  help: ✕ M1.W — width 50/100 DBU — layer 1 — region (0,0)..(50,1000)\n"
              "        ⚠ M1.S — spacing 70/100 DBU — layer 1 — edge (50,0)→(120,0)\n");
}

}  // namespace
