#pragma once
// A read position in a token list. Each expect_* consumes one token of the
// expected kind or fails with a message naming the caller's context and the
// token found; past the end they fail with "unexpected end of file in ...".
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "io/techfile/parse_error.hpp"
#include "io/techfile/token.hpp"

namespace qel::io::techfile {

class Cursor {
public:
    explicit Cursor(const TokenList& tokens) : tokens_(tokens) {}

    bool at_end() const { return index_ >= tokens_.size(); }
    // The kind of the next token, or nullopt at the end of the input.
    std::optional<TokenKind> peek() const {
        return at_end() ? std::nullopt : std::optional<TokenKind>(tokens_.kind(index_));
    }
    template <class T>
    bool next_is() const {
        return peek() == kind_of<T>();
    }
    // The line of the next token (0 at the end of the input).
    std::uint64_t line() const { return at_end() ? 0 : tokens_.line(index_); }
    // The position of the next token in the list (its size at the end).
    std::size_t index() const { return index_; }
    const TokenList& tokens() const { return tokens_; }

    // The kind of the next token (nullopt at the end) and moves past it.
    std::optional<TokenKind> advance();
    // Steps back onto the token just read, so an error found after reading
    // a token leaves the cursor at it (readers that name columns look there).
    void retreat() {
        if (index_ > 0) --index_;
    }

    std::expected<std::string, ParseError> expect_name(std::string_view context);
    std::expected<void, ParseError> expect_open(std::string_view context);
    std::expected<std::string, ParseError> expect_text(std::string_view context);
    std::expected<std::string, ParseError> expect_word(std::string_view context);
    std::expected<std::optional<std::string>, ParseError> expect_close(std::string_view context);
    std::expected<double, ParseError> expect_number(std::string_view context);

    // Called just after an opening parenthesis was consumed: consumes up to
    // and including its matching closing parenthesis. Counts depth instead of
    // recursing, so any nesting depth is safe.
    std::expected<void, ParseError> skip_balanced_parens();

private:
    ParseError mismatch(std::string_view pattern, std::string_view context) const;

    const TokenList& tokens_;
    std::size_t index_ = 0;
};

}  // namespace qel::io::techfile
