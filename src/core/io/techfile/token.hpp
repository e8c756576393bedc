#pragma once
// The tokens of a technology file (an s-expression language), each with the
// line on which it begins.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qel::io::techfile {

struct WordToken {
    std::string text;
    bool operator==(const WordToken&) const = default;
};
struct IntegerToken {
    std::int64_t value = 0;
    bool operator==(const IntegerToken&) const = default;
};
struct NumberToken {
    double value = 0.0;
    bool operator==(const NumberToken&) const = default;
};
// A quoted string, without its quotes.
struct TextToken {
    std::string text;
    bool operator==(const TextToken&) const = default;
};
struct OpenParenToken {
    bool operator==(const OpenParenToken&) const = default;
};
// A closing parenthesis; `comment` is the `;` comment that follows it on the
// same line (trimmed, absent when empty). Design rules take their names from it.
struct CloseParenToken {
    std::optional<std::string> comment;
    bool operator==(const CloseParenToken&) const = default;
};

// Alternatives in tag order: Word, Integer, Number, Text, OpenParen, CloseParen.
using Token = std::variant<WordToken, IntegerToken, NumberToken, TextToken, OpenParenToken,
                           CloseParenToken>;

struct LineToken {
    Token token;
    std::uint64_t line = 0;  // first line is 1
    bool operator==(const LineToken&) const = default;
};

using TokenList = std::vector<LineToken>;

// The form used in error messages: Word("M1"), Integer(42), Number(0.05),
// Text("…"), OpenParen, CloseParen { comment: None } / { comment: Some("…") };
// texts in their quoted form (util::quoted).
std::string debug_form(const Token& token);

}  // namespace qel::io::techfile
