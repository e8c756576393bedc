/*
 * Turns technology-file text into a TokenList in one forward pass. Tokenizer walks the text one
 * Unicode character at a time and dispatches on the first character of each token to a helper,
 * which consumes the rest and pushes the token with the current line. The line count is shared
 * state: the main loop counts line feeds, and the string and close-paren helpers count the ones
 * they consume themselves. When offsets are requested, each token's start byte and the start of
 * the failing character are recorded. A helper's error ends the whole scan.
 */
#include "io/techfile/tokenizer.hpp"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <system_error>

#include "io/techfile/unicode.hpp"

namespace qel::io::techfile {
namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Re-encodes one scalar value for an error message; for example, U+00E9 becomes the two bytes C3
// A9.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Trims Unicode white space from both ends of a UTF-8 text.
std::string_view trim(std::string_view s) {
    // Leading white space is skipped one decoded character at a time, so multibyte spaces such as
    // NBSP are trimmed too.
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t p = begin;
        if (!is_white_space(next_char(s, p))) break;
        begin = p;
    }
    // `end` moves only past non-space characters, so trailing white space is left out; an
    // all-space text yields "".
    std::size_t end = begin;  // end of the last non-space character seen
    std::size_t p = begin;
    while (p < s.size()) {
        const char32_t c = next_char(s, p);
        if (!is_white_space(c)) end = p;
    }
    return s.substr(begin, end - begin);
}

// Reads a decimal floating-point literal the way the number grammar allows:
// an optional '-', digits with at most one '.', an optional exponent.
// Magnitudes beyond the double range read as infinity, tiny ones as zero.
std::optional<double> read_float(std::string_view text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // Any characters left unread, such as a trailing letter, make the literal invalid.
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ptr != last) return std::nullopt;
    // On out-of-range input from_chars leaves `value` unset, so the result is chosen by signs:
    // "1e-400" gives 0.0, "-1e400" gives minus infinity.
    if (ec == std::errc::result_out_of_range) {
        const bool negative = text.front() == '-';
        const auto e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (ec != std::errc{}) return std::nullopt;
    return value;
}

class Tokenizer {
public:
    // The interrupt is asked once every 65536 steps of the main loop, not on every character.
    Tokenizer(std::string_view text, Interrupt interrupt, TokenOffsets* offsets)
        : text_(text), interrupt_(interrupt, 1u << 16), offsets_(offsets) {}

    std::expected<TokenList, ParseError> run() {
        auto result = scan();
        // error_start_ is reset at the start of each loop pass, so on failure it holds the start
        // of the character or token being read.
        if (offsets_ != nullptr && !result) offsets_->error = error_start_;
        return result;
    }

private:
    std::expected<TokenList, ParseError> scan() {
        // Token texts are placed by 32-bit offsets.
        if (text_.size() > TokenList::kMaxText)
            return std::unexpected(ParseError{fmt::format("text larger than {} bytes", TokenList::kMaxText), 0});
        while (pos_ < text_.size()) {
            if (interrupt_.step()) return std::unexpected(ParseError{kInterruptedText, 0});
            const std::size_t start = pos_;
            error_start_ = start;
            // Recording the count lets the loop tell whether this pass produced a token; white
            // space and comments do not.
            const std::size_t tokens_before = tokens_.size();
            const char32_t c = next();
            if (c == '\n') {
                ++line_;
            } else if (is_white_space(c)) {
                // skipped
            } else if (c == ';') {
                skip_to_line_end();
            } else if (c == '(') {
                tokens_.push(TokenKind::OpenParen, line_);
            } else if (c == ')') {
                close_paren();
            } else if (c == '"') {
                if (auto err = quoted_string()) return std::unexpected(*err);
            } else if (is_ascii_digit(c) || (c == '-' && (is_ascii_digit(peek()) || peek() == '.'))) {
                if (auto err = number(start)) return std::unexpected(*err);
            } else if (is_alphabetic(c) || c == '_') {
                word(start);
            } else if (c == '\'' && is_alphabetic(peek())) {
                // A SKILL quote ('and, 'not, 'include) belongs to the word after it.
                next();
                word(start);
            } else {
                // The reported line is the current line; the column comes from error_start_
                // through the offsets.
                return std::unexpected(
                    ParseError{fmt::format("unexpected character '{}'", utf8(c)), line_});
            }
            // A start is recorded only when a token was pushed, which keeps starts at one entry
            // per token.
            if (offsets_ != nullptr && tokens_.size() > tokens_before)
                offsets_->starts.push_back(static_cast<std::uint32_t>(start));
        }
        return std::move(tokens_);
    }

    char32_t next() { return next_char(text_, pos_); }
    char32_t peek() const {
        // At the end of the text peek returns 0, which is neither a digit, '.' nor a letter.
        if (pos_ >= text_.size()) return 0;
        std::size_t p = pos_;
        return next_char(text_, p);
    }

    // Leaves pos_ at the line feed (or the end), so the main loop counts it.
    void skip_to_line_end() {
        const auto nl = text_.find('\n', pos_);
        pos_ = nl == std::string_view::npos ? text_.size() : nl;
    }

    void close_paren() {
        // The line is captured before a comment's line feed is consumed, so the token keeps the
        // parenthesis's own line.
        const std::uint64_t line = line_;
        std::size_t p = pos_;
        while (p < text_.size()) {
            std::size_t q = p;
            const char32_t c = next_char(text_, q);
            // The look-ahead stops at a line feed, so a comment on a later line is never attached
            // to this parenthesis.
            if (c == '\n' || !is_white_space(c)) break;
            p = q;
        }
        if (p < text_.size() && text_[p] == ';') {
            const std::size_t begin = p + 1;
            const auto nl = text_.find('\n', begin);
            const std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
            // An empty comment is no comment: both are stored as "".
            tokens_.push(TokenKind::CloseParen, line, trim(text_.substr(begin, end - begin)));
            pos_ = end;
            if (nl != std::string_view::npos) {
                // The comment's line feed is consumed here, so the main loop never sees it and the
                // line count is advanced here instead.
                ++pos_;  // the line feed ending the comment is consumed here
                ++line_;
            }
            return;
        }
        // Otherwise the blanks looked at are ordinary white space; leave them.
        tokens_.push(TokenKind::CloseParen, line);
    }

    std::optional<ParseError> quoted_string() {
        const std::uint64_t line = line_;
        // Strings have no escapes: the next '"' ends the string. The token gets the opening
        // quote's line, while line feeds inside the string advance line_ for what follows.
        const auto close = text_.find('"', pos_);
        if (close == std::string_view::npos)
            return ParseError{"unterminated string literal", line};
        std::string_view body = text_.substr(pos_, close - pos_);
        for (char ch : body)
            if (ch == '\n') ++line_;
        tokens_.push(TokenKind::Text, line, body);
        pos_ = close + 1;
        return std::nullopt;
    }

    std::optional<ParseError> number(std::size_t start) {
        bool dot = text_[start] == '.';
        bool exponent = false;
        while (pos_ < text_.size()) {
            const char ch = text_[pos_];
            if (ch >= '0' && ch <= '9') {
                ++pos_;
            } else if (ch == '.' && !dot) {
                dot = true;
                ++pos_;
            } else {
                break;
            }
        }
        // An exponent marker with no digits after it, as in "1e", reaches read_float and fails as
        // an invalid number literal.
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            exponent = true;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        }
        const std::string_view lit = text_.substr(start, pos_ - start);
        // A literal without '.' or an exponent must fit in int64; "9223372036854775808" fails as
        // an invalid integer rather than becoming a float.
        if (!dot && !exponent) {
            std::int64_t value = 0;
            auto [ptr, ec] = std::from_chars(lit.data(), lit.data() + lit.size(), value);
            if (ec != std::errc{} || ptr != lit.data() + lit.size())
                return ParseError{fmt::format("invalid integer literal '{}'", lit), line_};
            tokens_.push_integer(value, line_);
            return std::nullopt;
        }
        const auto value = read_float(lit);
        if (!value) return ParseError{fmt::format("invalid number literal '{}'", lit), line_};
        tokens_.push_number(*value, line_);
        return std::nullopt;
    }

    void word(std::size_t start) {
        while (pos_ < text_.size()) {
            std::size_t p = pos_;
            const char32_t c = next_char(text_, p);
            // A word continues through letters, digits and underscores; any other character ends
            // it and is left for the main loop.
            if (!is_alphanumeric(c) && c != '_') break;
            pos_ = p;
        }
        tokens_.push(TokenKind::Word, line_, text_.substr(start, pos_ - start));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint64_t line_ = 1;
    InterruptEvery interrupt_;
    TokenOffsets* offsets_;
    std::size_t error_start_ = 0;
    TokenList tokens_;
};

}  // namespace

// Each call builds a fresh Tokenizer, so no position or line state carries over between calls.
std::expected<TokenList, ParseError> tokenize(std::string_view text, Interrupt interrupt, TokenOffsets* offsets) {
    return Tokenizer(text, interrupt, offsets).run();
}

}  // namespace qel::io::techfile
