#pragma once
// Character classes the technology-file tokenizer needs, over Unicode scalar
// values decoded from UTF-8 text (decoding itself is util/unicode).
#include <cstddef>
#include <string_view>

namespace qel::io::techfile {

// Decodes the scalar value starting at text[pos] (util::decode_utf8) and
// advances pos past it; malformed bytes read as U+FFFD, one byte each.
char32_t next_char(std::string_view text, std::size_t& pos);

// Unicode White_Space (tab, line feed, carriage return, space, NEL, NBSP, ...).
bool is_white_space(char32_t c);

// Letters: ASCII exactly; beyond ASCII the letter blocks of the common
// scripts (Latin, Greek, Cyrillic, Armenian, Hebrew, Arabic, Indic, CJK,
// Kana, Hangul, full-width forms). Punctuation and symbol blocks are not
// letters, so a stray typographic quote is an unexpected character.
bool is_alphabetic(char32_t c);

// Letters and digits (decimal digits of other scripts and number forms included).
bool is_alphanumeric(char32_t c);

}  // namespace qel::io::techfile
