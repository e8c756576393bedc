/*
 * Renders a boxed table from borders split out of a 19-character preset. render measures each
 * column's widest cell by display width. It then emits a top rule and the header, with a header
 * rule beneath it when rows follow. Rows come next, separated by inner rules, and a bottom rule
 * closes the table. Rule lines and text lines both span each column as its width plus two margin
 * spaces, so the borders line up.
 */
#include "diag/text_table.hpp"

#include <algorithm>

#include "diag/display_width.hpp"
#include "errors/internal_error.hpp"
#include "util/unicode.hpp"

namespace qel::diag {

TableBorders TableBorders::from_preset(std::string_view preset) {
    std::array<std::string_view, 19> piece{};
    size_t n = 0;
    for (size_t pos = 0; pos < preset.size();) {
        // Splits the preset by UTF-8 character, not by byte, because the box-drawing pieces are
        // multi-byte.
        const size_t len = util::decode_utf8(preset, pos).length;
        // The count is checked before storing, so an overlong preset throws instead of writing
        // past the array.
        if (n == piece.size()) throw InternalError("table border preset has more than 19 characters");
        piece[n++] = preset.substr(pos, len);
        pos += len;
    }
    if (n != piece.size()) throw InternalError("table border preset has fewer than 19 characters");
    return TableBorders{piece[0],  piece[1],  piece[2],  piece[3],  piece[4],  piece[5],  piece[6],
                        piece[7],  piece[8],  piece[9],  piece[10], piece[11], piece[12], piece[13],
                        piece[14], piece[15], piece[16], piece[17], piece[18]};
}

const TableBorders& full_box_borders() {
    // Built once on first use; the TableBorders views point into this string literal, which lives
    // for the whole program.
    static const TableBorders borders = TableBorders::from_preset("││──╞═╪╡┆╌┼├┤┬┴┌┐└┘");
    return borders;
}

namespace {

void repeat(std::string& out, std::string_view piece, size_t n) {
    for (size_t i = 0; i < n; ++i) out += piece;
}

// A horizontal line: `fill` under each column (cell plus its two margins).
void rule_line(std::string& out, const std::vector<size_t>& widths, std::string_view left, std::string_view fill,
               std::string_view junction, std::string_view right) {
    out += left;
    for (size_t c = 0; c < widths.size(); ++c) {
        if (c > 0) out += junction;
        // Width plus two covers the one-space margin on each side of the cell.
        repeat(out, fill, widths[c] + 2);
    }
    out += right;
}

}  // namespace

std::string TextTable::render(bool bold_header) const {
    size_t columns = header_.size();
    for (const auto& row : rows_) columns = std::max(columns, row.size());
    // The column count comes from the longest of the header and the rows, so shorter rows are
    // padded with empty cells.
    if (columns == 0) return {};

    std::vector<size_t> widths(columns, 0);
    const auto measure = [&](const std::vector<std::string>& cells) {
        for (size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], display_width(cells[c]));
    };
    measure(header_);
    for (const auto& row : rows_) measure(row);

    const TableBorders& b = borders_;
    const auto text_line = [&](std::string& out, const std::vector<std::string>& cells, bool bold) {
        out += b.left;
        for (size_t c = 0; c < columns; ++c) {
            if (c > 0) out += b.vertical;
            const std::string_view cell = c < cells.size() ? std::string_view(cells[c]) : std::string_view();
            out += ' ';
            if (bold && !cell.empty()) {
                out += "\x1b[1m";
                out += cell;
                out += "\x1b[0m";
            } else {
                out += cell;
            }
            // The padding is the remaining width plus the right margin, measured on the unstyled
            // cell, so bold header cells stay aligned.
            out.append(widths[c] - display_width(cell) + 1, ' ');
        }
        out += b.right;
    };

    std::string out;
    rule_line(out, widths, b.top_left, b.top, b.top_intersection, b.top_right);
    if (!header_.empty()) {
        out += '\n';
        text_line(out, header_, bold_header);
        // The header rule sits only between the header and the rows; a header-only table goes
        // straight to the bottom rule.
        if (!rows_.empty()) {
            out += '\n';
            rule_line(out, widths, b.header_left, b.header_line, b.header_middle, b.header_right);
        }
    }
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (r > 0) {
            out += '\n';
            rule_line(out, widths, b.left_intersection, b.horizontal, b.middle, b.right_intersection);
        }
        out += '\n';
        text_line(out, rows_[r], false);
    }
    out += '\n';
    rule_line(out, widths, b.bottom_left, b.bottom, b.bottom_intersection, b.bottom_right);
    return out;
}

}  // namespace qel::diag
