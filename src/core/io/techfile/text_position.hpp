#pragma once
// Where a byte of a text sits as a person counts it: 1-based line and column,
// the column counting Unicode characters (a tab is one). Errors that name a
// file, a line and a column ("freepdk45.tf:954:6: ...") are made from it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::io::techfile {

struct TextPosition {
    std::uint64_t line = 1;
    std::uint64_t column = 1;
};

// The position of text[offset]; an offset at or past the end gives the
// position just after the last character.
TextPosition position_of(std::string_view text, std::size_t offset);

// "<source>:<line>:<column>: <message>".
std::string located_message(std::string_view source, TextPosition at, std::string_view message);

}  // namespace qel::io::techfile
