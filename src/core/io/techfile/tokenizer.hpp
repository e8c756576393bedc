#pragma once
// First pass over a technology file: the whole text becomes a list of tokens,
// each tagged with the line it begins on.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "io/techfile/parse_error.hpp"
#include "io/techfile/token.hpp"
#include "io/interrupt.hpp"

namespace qel::io::techfile {

// Where tokens begin in the text, for readers that name a column in their
// errors: the byte offset of each token's first character, and of the
// character a tokenizing error stopped at.
struct TokenOffsets {
    std::vector<std::uint32_t> starts;  // one per token
    std::size_t error = 0;
};

// Tokenizes UTF-8 text. Malformed UTF-8 bytes are read as U+FFFD and end the
// tokenizing as an unexpected character (unless inside a comment or string).
// Texts of 4 GiB or more are refused. The interrupt is asked every 64 Ki
// characters; a stop fails with "interrupted" at line 0. `offsets`, when
// given, receives where each token begins.
std::expected<TokenList, ParseError> tokenize(std::string_view text, Interrupt interrupt = {},
                                              TokenOffsets* offsets = nullptr);

}  // namespace qel::io::techfile
