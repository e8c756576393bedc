#include "io/techfile/cursor.hpp"

#include <fmt/format.h>

namespace qel::io::techfile {

const Token* Cursor::advance() {
    if (at_end()) return nullptr;
    return &tokens_[index_++].token;
}

ParseError Cursor::mismatch(std::string_view pattern, std::string_view context) const {
    if (at_end()) return ParseError{fmt::format("unexpected end of file in {}", context), 0};
    const LineToken& t = tokens_[index_];
    return ParseError{fmt::format(fmt::runtime(pattern), context, debug_form(t.token)), t.line};
}

std::expected<std::string, ParseError> Cursor::expect_name(std::string_view context) {
    if (const Token* t = peek()) {
        if (const auto* w = std::get_if<WordToken>(t)) {
            ++index_;
            return w->text;
        }
        if (const auto* s = std::get_if<TextToken>(t)) {
            ++index_;
            return s->text;
        }
    }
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
    if (const Token* t = peek())
        if (const auto* s = std::get_if<TextToken>(t)) {
            ++index_;
            return s->text;
        }
    return std::unexpected(mismatch("expected quoted string in {}, got {}", context));
}

std::expected<std::string, ParseError> Cursor::expect_word(std::string_view context) {
    if (const Token* t = peek())
        if (const auto* w = std::get_if<WordToken>(t)) {
            ++index_;
            return w->text;
        }
    return std::unexpected(mismatch("expected word/identifier in {}, got {}", context));
}

std::expected<std::optional<std::string>, ParseError> Cursor::expect_close(
    std::string_view context) {
    if (const Token* t = peek())
        if (const auto* c = std::get_if<CloseParenToken>(t)) {
            ++index_;
            return c->comment;
        }
    return std::unexpected(mismatch("expected ')' in {}, got {}", context));
}

std::expected<double, ParseError> Cursor::expect_number(std::string_view context) {
    if (const Token* t = peek()) {
        if (const auto* i = std::get_if<IntegerToken>(t)) {
            ++index_;
            return static_cast<double>(i->value);
        }
        if (const auto* n = std::get_if<NumberToken>(t)) {
            ++index_;
            return n->value;
        }
    }
    return std::unexpected(mismatch("expected number in {}, got {}", context));
}

std::expected<void, ParseError> Cursor::skip_balanced_parens() {
    std::size_t depth = 1;
    while (const Token* t = advance()) {
        if (std::holds_alternative<OpenParenToken>(*t)) {
            ++depth;
        } else if (std::holds_alternative<CloseParenToken>(*t)) {
            if (--depth == 0) return {};
        }
    }
    return std::unexpected(ParseError{"unterminated section (unmatched '(')", 0});
}

}  // namespace qel::io::techfile
