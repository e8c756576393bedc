#pragma once
// The tokens of a technology file (an s-expression language), each with the
// line on which it begins.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

enum class TokenKind : std::uint8_t { Word, Integer, Number, Text, OpenParen, CloseParen };

// The kind of each Token alternative.
template <class T>
constexpr TokenKind kind_of() {
    if constexpr (std::is_same_v<T, WordToken>) return TokenKind::Word;
    else if constexpr (std::is_same_v<T, IntegerToken>) return TokenKind::Integer;
    else if constexpr (std::is_same_v<T, NumberToken>) return TokenKind::Number;
    else if constexpr (std::is_same_v<T, TextToken>) return TokenKind::Text;
    else if constexpr (std::is_same_v<T, OpenParenToken>) return TokenKind::OpenParen;
    else return TokenKind::CloseParen;
}

// The tokens of a whole file, stored compactly: 16 bytes a token (kind,
// line and either the number or the place of its text in one shared text
// buffer), in fixed blocks that never move. A file of parentheses, the
// densest input, thus takes 16 bytes per input byte plus the input itself,
// where a vector of Token variants took about 90. Reading a token back as a
// LineToken builds its value.
class TokenList {
public:
    // Texts of all tokens together stay below 4 GiB (the tokenizer refuses
    // larger inputs).
    static constexpr std::size_t kMaxText = 0xFFFFFFFFu;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    TokenKind kind(std::size_t i) const { return at(i).kind; }
    std::uint64_t line(std::size_t i) const { return at(i).line; }
    // The text of a Word or Text, the comment of a CloseParen ("" when none).
    std::string_view text(std::size_t i) const;
    bool has_comment(std::size_t i) const { return at(i).kind == TokenKind::CloseParen && at(i).text.size > 0; }
    std::int64_t integer(std::size_t i) const { return at(i).integer; }
    double number(std::size_t i) const { return at(i).number; }

    LineToken operator[](std::size_t i) const;

    void push(TokenKind kind, std::uint64_t line, std::string_view text = {});
    void push_integer(std::int64_t value, std::uint64_t line);
    void push_number(double value, std::uint64_t line);

    // Iteration yields LineToken values.
    class const_iterator {
    public:
        using value_type = LineToken;
        using difference_type = std::ptrdiff_t;
        const_iterator(const TokenList* list, std::size_t i) : list_(list), i_(i) {}
        LineToken operator*() const { return (*list_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        const TokenList* list_;
        std::size_t i_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

private:
    struct TextRange {
        std::uint32_t offset;
        std::uint32_t size;
    };
    struct Packed {
        TokenKind kind;
        std::uint32_t line;  // a text below 4 GiB has fewer lines
        union {
            std::int64_t integer;
            double number;
            TextRange text;
        };
    };
    static_assert(sizeof(Packed) == 16);
    static constexpr std::size_t kBlockBits = 12;
    static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;

    const Packed& at(std::size_t i) const { return blocks_[i >> kBlockBits][i & (kBlock - 1)]; }
    Packed& append(TokenKind kind, std::uint64_t line);

    std::vector<std::unique_ptr<Packed[]>> blocks_;
    std::size_t size_ = 0;
    std::string texts_;
};

// The form used in error messages: Word("M1"), Integer(42), Number(0.05),
// Text("…"), OpenParen, CloseParen { comment: None } / { comment: Some("…") };
// texts in their quoted form (util::quoted).
std::string debug_form(const Token& token);

}  // namespace qel::io::techfile
