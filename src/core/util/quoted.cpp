#include "util/quoted.hpp"

#include <fmt/format.h>

#include "util/unicode.hpp"

namespace qel::util {

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Char ch = decode_utf8(text, pos);
        if (!ch.valid) {
            // An invalid sequence is one byte long, so only that byte is escaped and decoding
            // resumes at the next byte.
            out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
        } else {
            switch (ch.code) {
                case U'"': out += "\\\""; break;
                case U'\\': out += "\\\\"; break;
                case U'\n': out += "\\n"; break;
                case U'\r': out += "\\r"; break;
                case U'\t': out += "\\t"; break;
                case U'\0': out += "\\0"; break;
                default:
                    if (is_invisible_control(ch.code) || is_combining_mark(ch.code))
                        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(ch.code));
                    else
                        out.append(text.substr(pos, ch.length));
            }
        }
        pos += ch.length;
    }
    out.push_back('"');
    return out;
}

}  // namespace qel::util
