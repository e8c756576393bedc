#pragma once
// How the library's checked insertion reports a refused shape or a missing
// cell on standard error: the error as a diagnostic (message, code, help),
// followed by a line break.
#include <string>

#include "rules/drc_error.hpp"

namespace qel::edit {

// The diagnostic text of a DrcError (diag/render.hpp), without the final
// line break.
std::string render_drc_error(const rules::DrcError& error);

// Hands one message to the engine's warning channel (util/warning_sink:
// standard error unless a host installed its own sink).
void report_line(const std::string& text);

}  // namespace qel::edit
