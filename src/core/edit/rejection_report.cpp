#include "edit/rejection_report.hpp"

#include <fmt/format.h>

#include "util/warning_sink.hpp"

namespace qel::edit {

// A plain rendering in the diagnostic renderer's layout: the code, then the
// message under a cross, then the help text indented under "help:".
std::string render_drc_error(const rules::DrcError& error) {
    std::string out = fmt::format("{}\n\n  \u00d7 {}\n", error.code(), error.message());
    if (std::optional<std::string> help = error.help()) {
        std::string indented;
        for (char c : *help) {
            indented += c;
            if (c == '\n') indented += "        ";
        }
        out += fmt::format("  help: {}\n", indented);
    }
    return out;
}

void report_line(const std::string& text) { util::warn(text); }

}  // namespace qel::edit
