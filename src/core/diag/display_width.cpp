/*
 * Walks the text once: it skips CSI escape sequences and adds up per-character column widths from
 * the decoded UTF-8.
 */
#include "diag/display_width.hpp"

#include "util/unicode.hpp"

namespace qel::diag {

size_t display_width(std::string_view text) {
    size_t width = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // An ESC that is not followed by '[' is decoded as an ordinary character.
        if (text[pos] == '\x1b' && pos + 1 < text.size() && text[pos + 1] == '[') {
            // CSI: parameters and intermediates up to a final byte 0x40..0x7E.
            pos += 2;
            while (pos < text.size() && !(text[pos] >= 0x40 && text[pos] <= 0x7E)) ++pos;
            // Consumes the final byte if there is one; an unterminated sequence runs to the end of
            // the text and adds no width.
            if (pos < text.size()) ++pos;
            continue;
        }
        const util::Utf8Char ch = util::decode_utf8(text, pos);
        pos += ch.length;
        if (!ch.valid) {
            ++width;
        } else if (util::is_combining_mark(ch.code) || util::is_invisible_control(ch.code)) {
            // no column
        } else {
            width += util::is_wide(ch.code) ? 2 : 1;
        }
    }
    return width;
}

}  // namespace qel::diag
