#pragma once
// How many terminal columns a text takes: East Asian wide characters take
// two, combining marks and invisible controls none, every other character
// one. ANSI escape sequences (ESC [ ... final byte) take none, so styled
// cells measure like plain ones. Bytes that are not valid UTF-8 count one
// column each.
#include <cstddef>
#include <string_view>

namespace qel::diag {

size_t display_width(std::string_view text);

}  // namespace qel::diag
