// SourceContext, DrcViolation, DrcReport and DrcResult: DRC findings as a
// script sees them. Every object owns its records; indexing and listing
// return new objects holding copies.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bind/bind.hpp"
#include "classes.hpp"
#include "drc/checks/min_width.hpp"
#include "drc/checks/run_drc.hpp"
#include "rules/drc_result.hpp"
#include "drc/reporting.hpp"
#include "drc/source_context.hpp"
#include "rules/violation.hpp"
#include "drc_records.hpp"
#include "ids/layer_id.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/vertex.hpp"
#include "tech/technology.hpp"
#include "script_cell.hpp"
#include "util/quoted.hpp"

namespace qel::python {

using drc::SourceContext;
using rules::Violation;

namespace {

// Converts each field to its own Python reference first, because PyTuple_Pack adds references of
// its own; the two temporaries drop theirs on return, and a null tuple becomes an exception
// through Ref::checked.
bind::Ref layer_tuple(ids::LayerId id) {
    bind::Ref layer = bind::to_python(id.layer);
    bind::Ref datatype = bind::to_python(id.datatype);
    return bind::Ref::checked(PyTuple_Pack(2, layer.get(), datatype.get()));
}

// Counts the violations whose is_error() is true. The warning figures below are the size minus
// this count, so anything that is not an error counts as a warning: for 5 violations with 2
// errors, error_count is 2 and warning_count is 3.
template <class Records>
size_t count_errors(const Records& violations) {
    size_t n = 0;
    for (const Violation& v : violations) n += v.is_error() ? 1 : 0;
    return n;
}

}  // namespace

PyTypeObject* make_source_context_class() {
    return bind::Class<SourceContext>("SourceContext",
                                      "A location in a Python script: where a shape was created or where a check "
                                      "was invoked. Reports show it as a note under the violation.")
        .constructor<[](std::string filename, uint64_t line, uint64_t column, std::string source_line) {
            // The Python argument order (filename, line, column, source_line) differs from the
            // aggregate order of SourceContext (filename, source_line, line, column), so the
            // lambda reorders the arguments.
            return SourceContext{std::move(filename), std::move(source_line), line, column};
        }>("filename, line, column, source_line")
        .repr<[](const SourceContext& c) {
            // Shows file and line joined by a colon, with the column left out and the source line
            // passed through util::quoted.
            return fmt::format("SourceContext({}:{}, {})", c.filename, c.line, util::quoted(c.source_line));
        }>()
        .build();
}

// Every getter reads only the wrapped violation. The record's created place is not exposed here,
// and render and str both pass std::nullopt as the second argument of render_violation, so it
// never reaches this rendering.
PyTypeObject* make_drc_violation_class() {
    return bind::Class<ViolationRecord>("DrcViolation", "One DRC finding.")
        .getter<[](const ViolationRecord& r) { return r.violation.message; }>("message",
                                                                              "The check's one-line message.")
        .getter<[](const ViolationRecord& r) { return r.violation.is_error(); }>(
            "is_error", "True when the rule's severity is Error.")
        .getter<[](const ViolationRecord& r) { return layer_tuple(r.violation.location.layer); }>(
            "layer_id", "The rule's primary layer as a tuple (layer, datatype).")
        .getter<[](const ViolationRecord& r) { return r.violation.location.cell_name; }>(
            "cell_name", "Name of the checked cell.")
        .getter<[](const ViolationRecord& r) { return r.violation.rule.name; }>("rule_name",
                                                                                 "Name of the rule that failed.")
        .getter<[](const ViolationRecord& r) { return r.violation.actual_dbu; }>("actual_dbu",
                                                                                  "The measured value.")
        .getter<[](const ViolationRecord& r) { return r.violation.deficit_dbu; }>(
            "deficit_dbu", "How far the measurement falls short.")
        .getter<[](const ViolationRecord& r) { return r.violation.required_dbu; }>(
            "required_dbu", "The value the rule requires (0 for angle findings).")
        .method<[](const ViolationRecord& r, bool color) {
            // The colour flag defaults to True, and str below makes the same call with true, so
            // str(v) equals v.render().
            return drc::render_violation(r.violation, std::nullopt, color);
        }>("render", "color=True",
           "Render this violation as a rich diagnostic string (ANSI colour unless `color=False`).")
        .str<[](const ViolationRecord& r) { return drc::render_violation(r.violation, std::nullopt, true); }>()
        .repr<[](const ViolationRecord& r) { return fmt::format("DrcViolation({})", r.violation.display_string()); }>()
        .build();
}

// A DrcReport owns its violations, the parallel creation list and the check place. len, the counts
// and both renderings all read the same violations vector.
PyTypeObject* make_drc_report_class() {
    return bind::Class<DrcReport>("DrcReport",
                                  "The violations found by `check_min_width_cell`, with the place the check was "
                                  "invoked from. Supports `len()` and indexing.")
        .len<[](const DrcReport& r) { return r.violations.size(); }>()
        .getitem<[](const DrcReport& r, int64_t idx) {
            // The same position picks the violation and its creation place. The creation list may
            // be shorter: with 3 violations and 2 contexts, item 2 gets no creation place.
            const size_t i = bind::checked_index(idx, r.violations.size());
            return ViolationRecord{r.violations[i], i < r.created.size() ? r.created[i] : std::nullopt};
        }>("idx")
        .getter<[](const DrcReport& r) { return count_errors(r.violations) == 0; }>(
            "passed", "True when no violation has severity Error.")
        .getter<[](const DrcReport& r) { return count_errors(r.violations); }>("error_count",
                                                                                "Number of Error violations.")
        .getter<[](const DrcReport& r) { return r.violations.size() - count_errors(r.violations); }>(
            "warning_count", "Number of Warning violations.")
        .method<[](const DrcReport& r, bool color) {
            // The full rendering gets the creation list and the check place, while summary below
            // gets only the violations.
            return drc::render_report_with_sources(r.violations, r.created, r.check, color);
        }>("render", "color=True",
           "Render the full report as rich diagnostics: one diagnostic per violation (with notes where the shape "
           "was created and where the check was invoked, when known), then a summary.\n"
           "\n"
           "Pass `color=False` when writing to a file or a terminal without ANSI colour support.")
        .method<[](const DrcReport& r, bool color) { return drc::render_summary(r.violations, color); }>(
            "summary", "color=True",
            "Render just the summary diagnostic (one line per violation, or a pass message).\n"
            "\n"
            "Useful when you want the compact summary without the full per-violation detail.")
        .str<[](const DrcReport& r) { return drc::render_report_with_sources(r.violations, r.created, r.check, true); }>()
        .repr<[](const DrcReport& r) {
            // The passed form appears only for an empty report. Two warnings and no errors still
            // give "DrcReport(errors=0, warnings=2)", even though passed is then True.
            if (r.violations.empty()) return std::string("DrcReport(passed=True)");
            const size_t errors = count_errors(r.violations);
            // The error count is computed once and reused to derive the warning count.
            return fmt::format("DrcReport(errors={}, warnings={})", errors, r.violations.size() - errors);
        }>()
        .build();
}

// Unlike DrcReport, the counts come from the engine's own DrcResult methods rather than from
// count_errors.
PyTypeObject* make_drc_result_class() {
    return bind::Class<rules::DrcResult>("DrcResult",
                                       "The outcome of `run_drc`: every violation in order and the rules that were "
                                       "not evaluated. Supports `len()` and indexing.")
        .len<[](const rules::DrcResult& r) { return r.violations.size(); }>()
        .getitem<[](const rules::DrcResult& r, int64_t idx) {
            // A DrcResult carries no creation places, so each record built from it has none.
            return ViolationRecord{r.violations[bind::checked_index(idx, r.violations.size())], std::nullopt};
        }>("idx")
        .getter<[](const rules::DrcResult& r) { return r.passed(); }>("passed",
                                                                     "True when no violation has severity Error.")
        .getter<[](const rules::DrcResult& r) { return r.error_count(); }>("error_count", "Number of Error violations.")
        .getter<[](const rules::DrcResult& r) { return r.warning_count(); }>("warning_count",
                                                                            "Number of Warning violations.")
        .getter<[](const rules::DrcResult& r) {
            // Every access builds a fresh list of copies; the reserve avoids regrowth while
            // copying.
            std::vector<ViolationRecord> out;
            out.reserve(r.violations.size());
            for (const Violation& v : r.violations) out.push_back({v, std::nullopt});
            return out;
        }>("violations", "The violations, in order (new copies).")
        .getter<[](const rules::DrcResult& r) {
            // PyList_New makes a list with empty slots of the final length. PyList_SET_ITEM takes
            // over the reference it is given, hence release(), and each slot is filled before the
            // list is returned.
            bind::Ref list = bind::Ref::checked(PyList_New(static_cast<Py_ssize_t>(r.skipped.size())));
            for (size_t i = 0; i < r.skipped.size(); ++i) {
                bind::Ref name = bind::to_python(r.skipped[i].rule.name);
                bind::Ref reason = bind::to_python(r.skipped[i].reason);
                PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i),
                                bind::Ref::checked(PyTuple_Pack(2, name.get(), reason.get())).release());
            }
            return list;
        }>("skipped", "The rules that were not evaluated, as (rule name, reason) tuples, in order.")
        .method<[](const rules::DrcResult& r, bool color) { return drc::render_result(r, color); }>(
            "render", "color=True",
            "Render all violations as a rich diagnostic report, closed by a summary (and a note on skipped rules).\n"
            "\n"
            "Pass `color=False` when writing to a file or a terminal without ANSI colour support.")
        .str<[](const rules::DrcResult& r) { return drc::render_result(r, true); }>()
        .repr<[](const rules::DrcResult& r) {
            // The passed form needs both no violations and no skipped rules. A result with only
            // skipped rules shows errors=0, warnings=0 and the skipped count.
            if (r.violations.empty() && r.skipped.empty()) return std::string("DrcResult(passed=True)");
            return fmt::format("DrcResult(errors={}, warnings={}, skipped={})", r.error_count(), r.warning_count(),
                               r.skipped.size());
        }>()
        .build();
}

PyMethodDef run_drc_function() {
    return bind::function<[](const ScriptCell& cell, const tech::Technology& tech) {
        // Checks the engine cell held by the script cell.
        return drc::checks::run_drc(cell.cell, tech);
    }>("run_drc", "cell, tech",
       "Run all active DRC rules from a Technology against a Cell.\n"
       "\n"
       "Checks the cell's own shapes (instances are not expanded) against every enabled rule plus the implicit "
       "grid and 45-degree angle rules. Returns a `DrcResult` holding all violations, in order, and the list of "
       "rules that were skipped, each with the reason.");
}

PyMethodDef check_min_width_cell_function() {
    return bind::function<[](const ScriptCell& cell, ids::LayerId layer_id, uint32_t min_width_dbu,
                             std::optional<std::string> rule_name, std::optional<SourceContext> check_ctx,
                             std::optional<std::vector<std::optional<SourceContext>>> creation_contexts) {
        // Without a name the rule is called min_width_ followed by the width, so 150 gives
        // "min_width_150". The rule is always intra-layer on layer_id with severity Error.
        rules::DRCRule rule{rule_name ? std::move(*rule_name) : fmt::format("min_width_{}", min_width_dbu),
                          rules::RuleKind::min_width(min_width_dbu), rules::RuleScope::intra_layer(layer_id),
                          rules::Severity::Error};
        DrcReport report;
        // The layer and datatype are passed separately, and the width is passed beside the rule
        // that already holds it.
        report.violations =
            drc::checks::check_min_width(cell.cell, layer_id.layer, layer_id.datatype, rule, min_width_dbu);
        // The creation contexts are kept as given, with no length check against the violations;
        // indexing copes with a shorter list.
        if (creation_contexts) report.created = std::move(*creation_contexts);
        report.check = std::move(check_ctx);
        return report;
    }>("check_min_width_cell", "cell, layer_id, min_width_dbu, rule_name=None, check_ctx=None, creation_contexts=None",
       "Run minimum-width DRC check on a cell and return a DrcReport.\n"
       "\n"
       "The rule is named `rule_name`, or `min_width_<min_width_dbu>` when it is not given. `check_ctx` tells "
       "where the check was invoked; item i of `creation_contexts` (a `SourceContext` or None) tells where the "
       "shape of violation i was created. Both appear as notes in the rendered report.");
}

PyMethodDef check_min_width_morphological_function() {
    return bind::function<[](std::vector<geo::Vertex> vertices, uint32_t min_width_dbu) {
        // The vertex list becomes one floating polygon, checked as a one-element span. Each region
        // the check returns is turned back into a vertex list.
        const geo::PolygonF64 polygon = geo::PolygonF64::from_vertex_list(vertices);
        std::vector<std::vector<geo::Vertex>> regions;
        for (const geo::PolygonF64& r : drc::checks::check_min_width_poly(std::span(&polygon, 1), min_width_dbu))
            regions.push_back(r.to_vertex_list());
        // passed must be taken before regions is moved into the Python list below, since regions
        // is not to be read after the move.
        bind::Ref passed = bind::to_python(regions.empty());
        bind::Ref list = bind::to_python(std::move(regions));
        return bind::Ref::checked(PyTuple_Pack(2, passed.get(), list.get()));
    }>("check_min_width_morphological", "vertices, min_width_dbu",
       "Check minimum width of a single polygon (given as a flat vertex list).\n"
       "\n"
       "Returns `(passed, violations)` where `violations` is a list of violation polygons, each represented as a "
       "list of `Vertex` objects (coordinates rounded half away from zero); `passed` is True exactly when the "
       "list is empty.");
}

}  // namespace qel::python
