#pragma once
// Second pass over a technology file: reads the sections the technology is
// built from into a TechFileDto and skips every other parenthesised group.
#include <expected>

#include "io/techfile/dto.hpp"
#include "io/techfile/parse_error.hpp"
#include "io/techfile/token.hpp"

namespace qel::io::techfile {

class Cursor;

std::expected<TechFileDto, ParseError> parse(const TokenList& tokens);

// Reads design-rule tuples into dto.rules while the next token is '('.
std::expected<void, ParseError> parse_drc_tuples(Cursor& cursor, TechFileDto& dto);

}  // namespace qel::io::techfile
