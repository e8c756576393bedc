#pragma once
// The terminal diagnostic renderer. Layout of one diagnostic:
//
//   error[drc::min_width]: the message
//     ╭─ source name
//     │
//     │ the source line
//     │ ─────────────── the label
//     ╰─
//     help: the help text,
//           continued under itself
//     note: a related diagnostic's message
//     ╭─ its source
//     ...
//
// The header reads "{severity}[{code}]: {message}" ("{severity}: ..."
// without a code). A source of one line shows no line numbers; a longer one
// numbers the lines it shows (the lines that carry labels, or all lines when
// there are none). Each span is underlined; a line with one label puts its
// text right after the underline, a line with several hangs each text below
// its span's start. Tabs show as four spaces. Related diagnostics follow as
// "note" blocks. Nothing is wrapped: every text comes out as given.
//
// With colour the pieces carry ANSI styles (the severity in red, yellow or
// cyan, the message bold, the frame blue, help and note headers bold);
// without colour the text holds no escape sequence at all. The result ends
// with a line break; nothing is written anywhere.
#include <string>

#include "diag/diagnostic.hpp"

namespace qel::diag {

std::string render(const Diagnostic& diagnostic, bool color);

// "error", "warning", "advice".
const char* severity_word(Severity severity);

}  // namespace qel::diag
