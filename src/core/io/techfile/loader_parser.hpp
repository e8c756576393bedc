#pragma once
// The token walk of load_technology. The sections load_tech_file reads go
// through its own sub-section parsers (same tuples, same messages); on top,
// it reads
//   - constraintGroups: the "foundry" group's spacings and orderedSpacings;
//     every other constraint (other groups, tables, constraints with
//     parameters, kinds the checks do not hold) is counted as skipped;
//   - controls: viewTypeUnits (the maskLayout DBU per user unit) and
//     mfgGridResolution, which OA files keep there;
//   - physicalRules spacingRules / orderedSpacingRules with the same reading
//     as the foundry group, so a rule kind the checks do not hold is skipped
//     and counted instead of failing the load.
#include <cstddef>
#include <expected>

#include "io/techfile/loader_dto.hpp"
#include "io/techfile/parse_error.hpp"
#include "io/techfile/token.hpp"

namespace qel::io::techfile {

// A syntax error and the token it is about (tokens.size() for the end of
// the input).
struct LocatedParseError {
    ParseError error;
    std::size_t token = 0;
};

std::expected<LoaderDto, LocatedParseError> parse_for_loader(const TokenList& tokens);

}  // namespace qel::io::techfile
