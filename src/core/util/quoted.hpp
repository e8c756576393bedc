#pragma once
// The quoted form of a text as names appear in representations and reports:
// between double quotes, with `"` and `\` escaped, \t \r \n \0 as such, and
// every other invisible or combining character as \u{hex}.
#include <string>
#include <string_view>

namespace qel::util {

// quoted("M1") == "\"M1\""; quoted("a\"b") == "\"a\\\"b\"".
// A byte that is not valid UTF-8 is written \xhh so that the output is
// always valid UTF-8.
std::string quoted(std::string_view text);

}  // namespace qel::util
