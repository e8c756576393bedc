/*
 * Escapes a text for XML in one pass: the five specials become entities, and every other character
 * is kept if XML 1.0 allows it, else replaced by U+FFFD.
 */
#include "util/xml_text.hpp"

#include "util/unicode.hpp"

namespace qel::util {

std::string xml_escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; ++i; continue;
            case '<': out += "&lt;"; ++i; continue;
            case '>': out += "&gt;"; ++i; continue;
            case '"': out += "&quot;"; ++i; continue;
            case '\'': out += "&apos;"; ++i; continue;
            default: break;
        }
        // The specials are single ASCII bytes, so they are handled before decoding; an invalid
        // sequence consumes one byte, so each bad byte becomes one U+FFFD.
        const Utf8Char ch = decode_utf8(text, i);
        const char32_t code = ch.code;
        const bool allowed = ch.valid && (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                                          (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
        if (allowed)
            out.append(text.substr(i, ch.length));
        else
            out += "\xEF\xBF\xBD";
        i += ch.length;
    }
    return out;
}

}  // namespace qel::util
