#pragma once
// The little Unicode knowledge the text output needs: UTF-8 decoding that
// never reads past its input, and the two character classes that decide how
// wide a character is on a terminal and whether it must be escaped when a
// text is quoted.
#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace qel::util {

struct Utf8Char {
    char32_t code = 0;  // U+FFFD for an invalid sequence
    size_t length = 1;  // bytes consumed, at least 1
    bool valid = true;
};

// Decodes the character that starts at `pos` (pos < text.size()). Invalid,
// overlong, surrogate or truncated sequences consume one byte and are
// reported as invalid.
Utf8Char decode_utf8(std::string_view text, size_t pos);

// Combining marks (general categories Mn and Me, plus variation selectors):
// they take no column of their own and extend the preceding character.
bool is_combining_mark(char32_t c);

// East Asian Wide and Fullwidth characters (CJK, Hangul, fullwidth forms,
// most emoji): two terminal columns.
bool is_wide(char32_t c);

// Invisible format and control characters (C0, DEL, C1, soft hyphen,
// zero-width spaces and joiners, bidirectional controls, BOM, line and
// paragraph separators, noncharacters).
bool is_invisible_control(char32_t c);

// The number of Unicode characters (invalid bytes count one each).
size_t char_count(std::string_view text);

// True when the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// A character class as a table of inclusive code point ranges, sorted and
// non-overlapping; membership is one binary search.
struct CodeRange {
    char32_t first;
    char32_t last;
};

inline bool in_ranges(std::span<const CodeRange> table, char32_t c) {
    auto it = std::upper_bound(table.begin(), table.end(), c, [](char32_t v, const CodeRange& r) { return v < r.first; });
    if (it == table.begin()) return false;
    --it;
    return c <= it->last;
}

}  // namespace qel::util
