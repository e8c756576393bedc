#pragma once
// Second pass over a technology file: reads the sections the technology is
// built from into a TechFileDto and skips every other parenthesised group.
#include <expected>
#include <optional>
#include <string_view>

#include "io/techfile/dto.hpp"
#include "io/techfile/parse_error.hpp"
#include "io/techfile/token.hpp"

namespace qel::io::techfile {

class Cursor;

std::expected<TechFileDto, ParseError> parse(const TokenList& tokens);

// Reads design-rule tuples into dto.rules while the next token is '('.
std::expected<void, ParseError> parse_drc_tuples(Cursor& cursor, TechFileDto& dto);

// Reads the tuple list of one sub-section this reading knows (the cursor just
// past its '('; its ')' is left for the caller); nullopt, having read
// nothing, when `sub` is not one of `section`'s known sub-sections.
std::optional<std::expected<void, ParseError>> parse_known_subsection(Cursor& cursor, TechFileDto& dto,
                                                                      std::string_view section,
                                                                      std::string_view sub);

}  // namespace qel::io::techfile
