#pragma once
// Violations as human-readable reports: one rich diagnostic per violation
// (title, code, a one-line layout "source" locating it, a label with the
// measured and required values, a concrete help text, notes pointing at
// the script lines where the shape was created and the check invoked),
// closed by a summary diagnostic with one line per violation. The
// diagnostics are built here; diag/render draws them.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diag/diagnostic.hpp"
#include "drc/source_context.hpp"
#include "rules/drc_result.hpp"
#include "rules/violation.hpp"

namespace qel::drc {

// A pointer to one script line: the label is also its message; the span
// covers the whole (trimmed) line.
struct ContextDiagnostic {
    std::string label;
    diag::NamedSource source;
    diag::Span span;
};

struct DrcDiagnostic {
    std::string title;  // also the message
    std::string code;
    diag::Severity severity = diag::Severity::Error;
    std::string help_text;
    diag::NamedSource layout_source;
    diag::Span layout_span;  // offset 0, the whole source text
    std::string layout_label;
    std::vector<ContextDiagnostic> related;
};

struct SummaryDiagnostic {
    std::string title;
    std::string code;
    diag::Severity severity = diag::Severity::Advice;
    std::string help_text;  // shown only when not empty
};

DrcDiagnostic build_diagnostic(const rules::Violation& v, const std::optional<SourceContext>& created,
                               const std::optional<SourceContext>& checked);

ContextDiagnostic source_context_to_diagnostic(const SourceContext& context, std::string label);

// The renderer's input for each kind of diagnostic.
diag::Diagnostic to_diagnostic(const DrcDiagnostic& d);
diag::Diagnostic to_diagnostic(const SummaryDiagnostic& d);

std::string render_diagnostic(const DrcDiagnostic& d, bool color);
std::string render_diagnostic(const SummaryDiagnostic& d, bool color);

// One violation's diagnostic, with no creation context.
std::string render_violation(const rules::Violation& v, const std::optional<SourceContext>& checked, bool color);

// "✕ M1.W — width 50/100 DBU — layer 1 — region (0,0)..(50,1000)".
std::string violation_summary_line(const rules::Violation& v);

SummaryDiagnostic build_summary(std::span<const rules::Violation> violations);
std::string render_summary(std::span<const rules::Violation> violations, bool color);

// Every violation's diagnostic (creation context i for violation i when
// `created` has such an entry and it is present; the check context for
// all), one line break between renderings, then a line break and the
// summary. With no violations: the summary alone.
std::string render_report_with_sources(std::span<const rules::Violation> violations,
                                       std::span<const std::optional<SourceContext>> created,
                                       const std::optional<SourceContext>& checked, bool color);

// A driver result: its violations as render_report_with_sources renders
// them (no contexts), then, when rules were skipped, the line
// "\n  ({n} rules skipped — check not yet implemented)\n".
std::string render_result(const rules::DrcResult& result, bool color);

}  // namespace qel::drc
