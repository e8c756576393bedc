#pragma once
// First pass over a technology file: the whole text becomes a list of tokens,
// each tagged with the line it begins on.
#include <expected>
#include <string_view>

#include "io/techfile/parse_error.hpp"
#include "io/techfile/token.hpp"
#include "io/interrupt.hpp"

namespace qel::io::techfile {

// Tokenizes UTF-8 text. Malformed UTF-8 bytes are read as U+FFFD and end the
// tokenizing as an unexpected character (unless inside a comment or string).
// Texts of 4 GiB or more are refused. The interrupt is asked every 64 Ki
// characters; a stop fails with "interrupted" at line 0.
std::expected<TokenList, ParseError> tokenize(std::string_view text, Interrupt interrupt = {});

}  // namespace qel::io::techfile
