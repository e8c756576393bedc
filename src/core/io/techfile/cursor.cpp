/*
 * Implements the Cursor's consuming reads. Each expect_* checks the kind of the next token and
 * moves the index past it only when it matches, returning its text or value. On a mismatch the
 * index stays where it was, and mismatch builds the ParseError from a two-slot pattern, the
 * caller's context and the debug form of the token found, at that token's line. advance and
 * skip_balanced_parens move forward whatever the token is.
 */
#include "io/techfile/cursor.hpp"

#include <fmt/format.h>

namespace qel::io::techfile {

std::optional<TokenKind> Cursor::advance() {
    if (at_end()) return std::nullopt;
    return tokens_.kind(index_++);
}

ParseError Cursor::mismatch(std::string_view pattern, std::string_view context) const {
    if (at_end()) return ParseError{fmt::format("unexpected end of file in {}", context), 0};
    const LineToken t = tokens_[index_];
    // The pattern arrives as a runtime string_view, so fmt::runtime is needed; its first {} gets
    // the context and its second gets the token found.
    return ParseError{fmt::format(fmt::runtime(pattern), context, debug_form(t.token)), t.line};
}

std::expected<std::string, ParseError> Cursor::expect_name(std::string_view context) {
    // A name may be written bare or quoted, so either token kind is accepted and its text is
    // returned.
    if (next_is<WordToken>() || next_is<TextToken>()) return std::string(tokens_.text(index_++));
    return std::unexpected(mismatch("expected name (word or quoted string) in {}, got {}", context));
}

std::expected<void, ParseError> Cursor::expect_open(std::string_view context) {
    if (next_is<OpenParenToken>()) {
        ++index_;
        return {};
    }
    return std::unexpected(mismatch("expected '(' in {}, got {}", context));
}

std::expected<std::string, ParseError> Cursor::expect_text(std::string_view context) {
    if (next_is<TextToken>()) return std::string(tokens_.text(index_++));
    return std::unexpected(mismatch("expected quoted string in {}, got {}", context));
}

std::expected<std::string, ParseError> Cursor::expect_word(std::string_view context) {
    if (next_is<WordToken>()) return std::string(tokens_.text(index_++));
    return std::unexpected(mismatch("expected word/identifier in {}, got {}", context));
}

std::expected<std::optional<std::string>, ParseError> Cursor::expect_close(std::string_view context) {
    if (next_is<CloseParenToken>()) {
        // The index of the ')' is kept before advancing so the comment attached to it can still be
        // read; with no comment the result is an empty optional, not an error.
        const std::size_t i = index_++;
        if (!tokens_.has_comment(i)) return std::optional<std::string>();
        return std::optional<std::string>(std::string(tokens_.text(i)));
    }
    return std::unexpected(mismatch("expected ')' in {}, got {}", context));
}

std::expected<double, ParseError> Cursor::expect_number(std::string_view context) {
    // Integer tokens are widened to double, so callers get one numeric type whichever way the
    // number was written.
    if (next_is<IntegerToken>()) return static_cast<double>(tokens_.integer(index_++));
    if (next_is<NumberToken>()) return tokens_.number(index_++);
    return std::unexpected(mismatch("expected number in {}, got {}", context));
}

std::expected<void, ParseError> Cursor::skip_balanced_parens() {
    // Depth starts at 1 for the '(' the caller already consumed; for the tokens "a ( b ) )" it
    // goes 1, 2, 1, 0 and returns after the last ')'.
    std::size_t depth = 1;
    while (const auto kind = advance()) {
        if (*kind == TokenKind::OpenParen) {
            ++depth;
        } else if (*kind == TokenKind::CloseParen) {
            if (--depth == 0) return {};
        }
    }
    // The input ran out while depth was still above 0; the cursor is at the end, so there is no
    // line to report.
    return std::unexpected(ParseError{"unterminated section (unmatched '(')", 0});
}

}  // namespace qel::io::techfile
