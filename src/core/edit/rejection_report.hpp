#pragma once
// How the library's checked insertion reports a refused shape or a missing
// cell on standard error: the error as a diagnostic (message, code, help),
// followed by a line break.
#include <string>

#include "drc/drc_error.hpp"

namespace qel::edit {

// The diagnostic text of a DrcError, without the final line break.
std::string render_drc_error(const drc::DrcError& error);

// Writes one message to the engine's standard-error channel.
void report_line(const std::string& text);

}  // namespace qel::edit
