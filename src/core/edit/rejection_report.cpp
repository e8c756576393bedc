#include "edit/rejection_report.hpp"

#include "diag/diagnostic.hpp"
#include "diag/render.hpp"
#include "util/warning_sink.hpp"

namespace qel::edit {

// The error as an error diagnostic with its code, message and help, through
// the terminal renderer (without colour: the line goes to a warning sink
// that may well not be a terminal). The renderer's final line break is
// dropped; the sink adds one.
std::string render_drc_error(const rules::DrcError& error) {
    diag::Diagnostic d;
    d.severity = diag::Severity::Error;
    d.code = std::string(error.code());
    d.message = error.message();
    d.help = error.help();
    std::string text = diag::render(d, false);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void report_line(const std::string& text) { util::warn(text); }

}  // namespace qel::edit
