#pragma once
// A terminal diagnostic as the renderer takes it: a severity, an optional
// code, a one-line message, an optional named source text with labelled
// spans, an optional help text and related diagnostics (rendered as notes
// under the main one). Plain values; nothing here knows about DRC.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qel::diag {

enum class Severity { Error, Warning, Advice };

// A byte range of a source text. Ranges reaching past the text are clamped
// when rendered.
struct Span {
    size_t offset = 0;
    size_t length = 0;
};

// Text drawn under a span; a label without text only underlines.
struct Label {
    std::optional<std::string> text;
    Span span;
};

struct NamedSource {
    std::string name;
    std::string text;
};

struct Diagnostic {
    Severity severity = Severity::Error;
    std::string code;  // empty: no code shown
    std::string message;
    std::optional<NamedSource> source;
    std::vector<Label> labels;  // spans into `source`; ignored without one
    std::optional<std::string> help;
    std::vector<Diagnostic> related;
};

}  // namespace qel::diag
