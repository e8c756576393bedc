/*
 * Turns DRC violations into renderer diagnostics and rendered text. build_diagnostic assembles one
 * DrcDiagnostic per violation from the helpers below: the title, a one-line layout source, a label
 * with the measured and required values, and a code with help. It attaches script-line notes made
 * by source_context_to_diagnostic. to_diagnostic converts that into a diag::Diagnostic for
 * diag::render to draw. build_summary folds all violations into one summary whose help holds a
 * violation_summary_line each, and render_report_with_sources and render_result chain these so a
 * report ends with that summary.
 */
#include "drc/reporting.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string_view>

#include "diag/render.hpp"
#include "util/number_format.hpp"
#include "util/unicode.hpp"

namespace qel::drc {

using namespace qel::rules;
namespace {

using util::no_decimals;

// Only Error keeps the renderer's Error; every other severity is drawn as a Warning.
diag::Severity renderer_severity(Severity s) {
    return s == Severity::Error ? diag::Severity::Error : diag::Severity::Warning;
}

// Unicode White_Space, the characters a script line is trimmed of.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one code point at a time and keeps the byte offset where the first non-White_Space
// character starts and where the last one ends. Invalid UTF-8 counts as content, so it is never
// trimmed. Example: "  ab" followed by a no-break space gives begin 2 and end 4, so the result is
// "ab". On empty or all-space input, begin stays at the size and end at 0, so the result is empty.
std::string trim(std::string_view text) {
    size_t begin = text.size();
    size_t end = 0;
    for (size_t pos = 0; pos < text.size();) {
        const util::Utf8Char ch = util::decode_utf8(text, pos);
        if (!ch.valid || !is_white_space(ch.code)) {
            begin = std::min(begin, pos);
            end = pos + ch.length;
        }
        pos += ch.length;
    }
    return begin >= end ? std::string() : std::string(text.substr(begin, end - begin));
}

// The region's box in floats: NaN coordinates are skipped, so a region
// without usable vertices gives infinite bounds.
struct Bounds {
    // Starting from an inverted box lets the first usable vertex set all four bounds.
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
};

Bounds bounds_of(const geo::PolygonF64& polygon) {
    Bounds b;
    for (const geo::Vector2& v : polygon.vertices()) {
        // std::fmin and std::fmax return the non-NaN operand, which is how NaN coordinates are
        // skipped. With no usable vertex the box stays min +inf, max -inf.
        b.min_x = std::fmin(b.min_x, v.x);
        b.min_y = std::fmin(b.min_y, v.y);
        b.max_x = std::fmax(b.max_x, v.x);
        b.max_y = std::fmax(b.max_y, v.y);
    }
    return b;
}

// Builds the text the layout label spans. It shows only the layer number, not the datatype, and
// rounds region bounds to whole numbers, e.g. "layer 1 | region (0,0) .. (50,1000)". Any geometry
// that is neither a point nor an edge is read as a region.
std::string layout_source_text(const Violation& v) {
    const unsigned layer = v.location.layer.layer;
    const auto& g = v.location.geometry;
    if (const auto* p = std::get_if<ViolationPoint>(&g)) return fmt::format("layer {} | vertex ({}, {})", layer, p->x, p->y);
    if (const auto* e = std::get_if<ViolationEdge>(&g))
        return fmt::format("layer {} | edge ({},{}) -> ({},{})", layer, e->x0, e->y0, e->x1, e->y1);
    const Bounds b = bounds_of(std::get<ViolationRegion>(g).polygon);
    return fmt::format("layer {} | region ({},{}) .. ({},{})", layer, no_decimals(b.min_x), no_decimals(b.min_y),
                       no_decimals(b.max_x), no_decimals(b.max_y));
}

// The compact place for summary lines: no layer and an arrow for edges, e.g. "region
// (0,0)..(50,1000)".
std::string summary_place(const ViolationGeometry& g) {
    if (const auto* p = std::get_if<ViolationPoint>(&g)) return fmt::format("at ({},{})", p->x, p->y);
    if (const auto* e = std::get_if<ViolationEdge>(&g))
        return fmt::format("edge ({},{})→({},{})", e->x0, e->y0, e->x1, e->y1);
    const Bounds b = bounds_of(std::get<ViolationRegion>(g).polygon);
    return fmt::format("region ({},{})..({},{})", no_decimals(b.min_x), no_decimals(b.min_y), no_decimals(b.max_x),
                       no_decimals(b.max_y));
}

struct CodeAndHelp {
    const char* code;
    std::string help;
};

// Each kind gets a fixed code and a help sentence built from its threshold and the measured
// values. MinArea reaches the return after the switch, and so does any tag the switch does not
// list. That return reads area_threshold rather than threshold. The spacing help quotes the
// deficit in its shortest decimal form, while the other kinds round to whole DBU.
CodeAndHelp code_and_help(const Violation& v) {
    const RuleKind& k = v.rule.kind;
    switch (k.tag()) {
        case RuleKind::Tag::MinWidth:
            return {"drc::min_width",
                    fmt::format("Widen the shape to at least {} DBU (currently {} DBU, deficit {} DBU)", k.threshold(),
                                no_decimals(v.actual_dbu), no_decimals(v.deficit_dbu))};
        case RuleKind::Tag::MinSpacing:
            return {"drc::min_spacing",
                    fmt::format("Use place_relative in the future for correct-by-construction spacing, or move "
                                "shapes to be at least {} DBU",
                                util::shortest_decimal(v.deficit_dbu))};
        case RuleKind::Tag::MinEnclosure:
            return {"drc::min_enclosure", fmt::format("Extend enclosure to at least {} DBU (currently {} DBU)",
                                                      k.threshold(), no_decimals(v.actual_dbu))};
        case RuleKind::Tag::GridAlignment:
            return {"drc::grid_alignment",
                    fmt::format("Change shape to lie on a {} DBU grid, or use use the legalisation function to "
                                "legalize the shape automatically",
                                k.threshold())};
        case RuleKind::Tag::Angle:
            return {"drc::angle", fmt::format("Adjust edges to be multiples of {}°, or use use the legalisation "
                                              "function to legalize the shape automatically",
                                              k.threshold())};
        case RuleKind::Tag::MinNotch:
            return {"drc::min_notch", fmt::format("Increase notch to at least {} DBU (currently {} DBU)",
                                                  k.threshold(), no_decimals(v.actual_dbu))};
        case RuleKind::Tag::MinArea:
            break;
    }
    return {"drc::min_area", fmt::format("Increase shape area to at least {} DBU² (currently {} DBU²)",
                                         k.area_threshold(), no_decimals(v.actual_dbu))};
}

// The measured value is rounded to whole DBU and the required value is printed as stored, e.g.
// width 50 of 100 gives "width 50/100 DBU". Grid and angle findings show the grid or the angle
// step instead of a ratio.
std::string summary_measure(const Violation& v) {
    const RuleKind& k = v.rule.kind;
    const std::string actual = no_decimals(v.actual_dbu);
    switch (k.tag()) {
        case RuleKind::Tag::MinWidth: return fmt::format("width {}/{} DBU", actual, v.required_dbu);
        case RuleKind::Tag::MinSpacing: return fmt::format("spacing {}/{} DBU", actual, v.required_dbu);
        case RuleKind::Tag::MinEnclosure: return fmt::format("enclosure {}/{} DBU", actual, v.required_dbu);
        case RuleKind::Tag::GridAlignment:
            return fmt::format("off-grid by {} DBU (grid {})", no_decimals(v.deficit_dbu), k.threshold());
        case RuleKind::Tag::Angle: return fmt::format("non-{}° multiple angle", k.threshold());
        case RuleKind::Tag::MinNotch: return fmt::format("notch {}/{} DBU", actual, v.required_dbu);
        case RuleKind::Tag::MinArea: break;
    }
    return fmt::format("area {}/{} DBU²", actual, v.required_dbu);
}

// A script-line note is always Advice, and its label text serves both as message and as the label
// over the span.
diag::Diagnostic context_to_diagnostic(const ContextDiagnostic& c) {
    diag::Diagnostic d;
    d.severity = diag::Severity::Advice;
    d.message = c.label;
    d.source = c.source;
    d.labels.push_back({c.label, c.span});
    return d;
}

}  // namespace

// The layout span runs from 0 to the full source length, so the label underlines the whole layout
// line. The creation note, when present, comes before the check note, and this order is kept in
// the rendering's related list.
DrcDiagnostic build_diagnostic(const Violation& v, const std::optional<SourceContext>& created,
                               const std::optional<SourceContext>& checked) {
    DrcDiagnostic d;
    d.title = fmt::format("[{}] {} — {} in cell '{}'", display_string(v.rule.severity), v.rule.name,
                          v.rule.kind.display_string(), v.location.cell_name);
    const std::string source = layout_source_text(v);
    d.layout_label = fmt::format("actual: {} DBU, required: {} DBU", no_decimals(v.actual_dbu), v.required_dbu);
    d.layout_span = {0, source.size()};
    d.layout_source = {fmt::format("Layout [cell '{}']", v.location.cell_name), source};
    if (created) d.related.push_back(source_context_to_diagnostic(*created, "shape created here"));
    if (checked) d.related.push_back(source_context_to_diagnostic(*checked, "check invoked here"));
    CodeAndHelp ch = code_and_help(v);
    d.code = ch.code;
    d.help_text = std::move(ch.help);
    d.severity = renderer_severity(v.rule.severity);
    return d;
}

// The location reads "file:line:column", but the span ignores the column: it covers the whole
// trimmed line, from 0 to its byte length.
ContextDiagnostic source_context_to_diagnostic(const SourceContext& context, std::string label) {
    std::string text = trim(context.source_line);
    const size_t length = text.size();
    return {std::move(label),
            {fmt::format("{}:{}:{}", context.filename, context.line, context.column), std::move(text)},
            {0, length}};
}

diag::Diagnostic to_diagnostic(const DrcDiagnostic& d) {
    diag::Diagnostic out;
    out.severity = d.severity;
    out.code = d.code;
    out.message = d.title;
    out.source = d.layout_source;
    out.labels.push_back({d.layout_label, d.layout_span});
    out.help = d.help_text;
    for (const ContextDiagnostic& c : d.related) out.related.push_back(context_to_diagnostic(c));
    return out;
}

// A summary has no source and no labels, so only its title, code and optional help reach the
// renderer.
diag::Diagnostic to_diagnostic(const SummaryDiagnostic& d) {
    diag::Diagnostic out;
    out.severity = d.severity;
    out.code = d.code;
    out.message = d.title;
    if (!d.help_text.empty()) out.help = d.help_text;
    return out;
}

std::string render_diagnostic(const DrcDiagnostic& d, bool color) { return diag::render(to_diagnostic(d), color); }

std::string render_diagnostic(const SummaryDiagnostic& d, bool color) {
    return diag::render(to_diagnostic(d), color);
}

// No creation context is passed, so the diagnostic carries at most the check note.
std::string render_violation(const Violation& v, const std::optional<SourceContext>& checked, bool color) {
    return render_diagnostic(build_diagnostic(v, std::nullopt, checked), color);
}

// The icon is ✕ for errors and ⚠ for every other severity.
std::string violation_summary_line(const Violation& v) {
    return fmt::format("{} {} — {} — layer {} — {}", v.is_error() ? "✕" : "⚠", v.rule.name, summary_measure(v),
                       v.location.layer.layer, summary_place(v.location.geometry));
}

// With no violations the summary is Advice with empty help. Otherwise it is Error even when every
// finding is a warning. Example: three violations, one of them an error, give "3 violation(s) (1
// error(s), 2 warning(s))". The help lines are joined by line breaks, with none at the end.
SummaryDiagnostic build_summary(std::span<const Violation> violations) {
    if (violations.empty())
        return {"DRC passed: no violations found", "drc::summary", diag::Severity::Advice, std::string()};
    size_t errors = 0;
    std::string help;
    for (const Violation& v : violations) {
        if (v.is_error()) ++errors;
        if (!help.empty()) help += '\n';
        help += violation_summary_line(v);
    }
    return {fmt::format("DRC complete: {} violation(s) ({} error(s), {} warning(s))", violations.size(), errors,
                        violations.size() - errors),
            "drc::summary", diag::Severity::Error, std::move(help)};
}

std::string render_summary(std::span<const Violation> violations, bool color) {
    return render_diagnostic(build_summary(violations), color);
}

std::string render_report_with_sources(std::span<const Violation> violations,
                                       std::span<const std::optional<SourceContext>> created,
                                       const std::optional<SourceContext>& checked, bool color) {
    if (violations.empty()) return render_summary(violations, color);
    std::string out;
    for (size_t i = 0; i < violations.size(); ++i) {
        if (i > 0) out += '\n';
        // When created is shorter than violations, the missing entries read as absent. The empty
        // optional lives in the loop body so the reference stays valid during the call.
        const std::optional<SourceContext> none;
        const std::optional<SourceContext>& c = i < created.size() ? created[i] : none;
        out += render_diagnostic(build_diagnostic(violations[i], c, checked), color);
    }
    out += '\n';
    out += render_summary(violations, color);
    return out;
}

std::string render_result(const rules::DrcResult& r, bool color) {
    std::string out = render_report_with_sources(r.violations, {}, std::nullopt, color);
    // The skipped count is appended after the summary. It counts entries in r.skipped, not
    // distinct rules.
    if (!r.skipped.empty()) out += fmt::format("\n  ({} rules skipped — check not yet implemented)\n", r.skipped.size());
    return out;
}

}  // namespace qel::drc
