#pragma once
// Text for XML documents (pictures, report databases).
#include <string>
#include <string_view>

namespace qel::util {

// The text with the five XML specials as entities ("&amp;", "&lt;", "&gt;",
// "&quot;", "&apos;"), fit for element content and attribute values alike.
// Characters XML 1.0 cannot hold (controls other than tab, newline and
// carriage return; invalid UTF-8) become U+FFFD, so any input gives a
// well-formed document.
std::string xml_escaped(std::string_view text);

}  // namespace qel::util
