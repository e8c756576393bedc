/*
 * Formats tokens for messages and stores a file's tokens compactly. append places each token in a
 * fixed block of 4096 Packed entries and fills in its kind and line. push then records where the
 * token's text sits in the shared texts_ buffer, while push_integer and push_number store a value
 * in the same union instead. Readers index blocks by the high and low bits of the token index.
 * operator[] rebuilds a variant LineToken from the packed form.
 */
#include "io/techfile/token.hpp"

#include <fmt/format.h>

#include "util/number_format.hpp"
#include "util/quoted.hpp"

namespace qel::io::techfile {

std::string debug_form(const Token& token) {
    // Each overload writes one alternative's documented form; quoted texts go through
    // util::quoted.
    struct Visitor {
        std::string operator()(const WordToken& t) const {
            return "Word(" + util::quoted(t.text) + ")";
        }
        std::string operator()(const IntegerToken& t) const {
            return fmt::format("Integer({})", t.value);
        }
        std::string operator()(const NumberToken& t) const {
            return "Number(" + util::debug_float(t.value) + ")";
        }
        std::string operator()(const TextToken& t) const {
            return "Text(" + util::quoted(t.text) + ")";
        }
        std::string operator()(const OpenParenToken&) const { return "OpenParen"; }
        std::string operator()(const CloseParenToken& t) const {
            if (!t.comment) return "CloseParen { comment: None }";
            return "CloseParen { comment: Some(" + util::quoted(*t.comment) + ") }";
        }
    };
    return std::visit(Visitor{}, token);
}

std::string_view TokenList::text(std::size_t i) const {
    const Packed& p = at(i);
    // For other kinds the union holds a number, not a TextRange, so they report an empty text.
    if (p.kind != TokenKind::Word && p.kind != TokenKind::Text && p.kind != TokenKind::CloseParen) return {};
    return std::string_view(texts_).substr(p.text.offset, p.text.size);
}

LineToken TokenList::operator[](std::size_t i) const {
    const Packed& p = at(i);
    // The token starts as OpenParen, so the OpenParen case needs no assignment.
    LineToken out{OpenParenToken{}, p.line};
    switch (p.kind) {
        case TokenKind::Word: out.token = WordToken{std::string(text(i))}; break;
        case TokenKind::Integer: out.token = IntegerToken{p.integer}; break;
        case TokenKind::Number: out.token = NumberToken{p.number}; break;
        case TokenKind::Text: out.token = TextToken{std::string(text(i))}; break;
        case TokenKind::OpenParen: break;
        case TokenKind::CloseParen:
            // A CloseParen whose stored text is empty reads back as having no comment; an empty
            // comment and no comment are indistinguishable here.
            out.token = CloseParenToken{has_comment(i) ? std::optional<std::string>(std::string(text(i)))
                                                       : std::nullopt};
            break;
    }
    return out;
}

TokenList::Packed& TokenList::append(TokenKind kind, std::uint64_t line) {
    // A new block is allocated whenever size_ is a multiple of 4096, for example at sizes 0 and
    // 4096. Existing blocks never move, so stored entries stay in place as tokens are added.
    if ((size_ & (kBlock - 1)) == 0) blocks_.push_back(std::make_unique_for_overwrite<Packed[]>(kBlock));
    Packed& p = blocks_.back()[size_ & (kBlock - 1)];
    ++size_;
    p.kind = kind;
    // The narrowing relies on the text cap, since a text under 4 GiB has fewer lines than 2^32.
    p.line = static_cast<std::uint32_t>(line);
    // Zeroing the 8-byte integer clears the whole union, so no stale bytes from the uninitialized
    // block remain.
    p.integer = 0;
    return p;
}

void TokenList::push(TokenKind kind, std::uint64_t line, std::string_view text) {
    Packed& p = append(kind, line);
    // The offset is the buffer size before appending; pushing "M1" onto a 10-byte buffer records
    // offset 10 and size 2.
    p.text = TextRange{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())};
    texts_.append(text);
}

// Integers and numbers overwrite the union and append nothing to texts_.
void TokenList::push_integer(std::int64_t value, std::uint64_t line) { append(TokenKind::Integer, line).integer = value; }

void TokenList::push_number(double value, std::uint64_t line) { append(TokenKind::Number, line).number = value; }

}  // namespace qel::io::techfile
