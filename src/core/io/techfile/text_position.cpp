/*
 * Turns a byte offset into a 1-based line and column, and formats the "<source>:<line>:<column>:
 * <message>" prefix that located loader errors carry.
 */
#include "io/techfile/text_position.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "util/unicode.hpp"

namespace qel::io::techfile {

TextPosition position_of(std::string_view text, std::size_t offset) {
    // Clamping makes any offset past the end report the end of the text.
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    TextPosition at;
    at.line = 1 + static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::string_view on_line = line_start == std::string_view::npos ? before : before.substr(line_start + 1);
    at.column = 1 + util::char_count(on_line);
    return at;
}

std::string located_message(std::string_view source, TextPosition at, std::string_view message) {
    return fmt::format("{}:{}:{}: {}", source, at.line, at.column, message);
}

}  // namespace qel::io::techfile
