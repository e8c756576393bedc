#pragma once
// A small boxed text-table formatter: a header row and text rows, every
// column as wide as its widest cell (in terminal columns, so multi-byte and
// wide characters align), one space of margin on each side of every cell,
// cells left-aligned and never wrapped. The header can be set in bold.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qel::diag {

// The 19 border pieces, in this order: left border, right border, top
// border, bottom border, left / middle / right header intersections, header
// line, vertical line, horizontal line, middle intersection, left and right
// border intersections, top and bottom border intersections, and the corners
// top-left, top-right, bottom-left, bottom-right.
struct TableBorders {
    std::string_view left, right, top, bottom;
    std::string_view header_left, header_line, header_middle, header_right;
    std::string_view vertical, horizontal, middle;
    std::string_view left_intersection, right_intersection;
    std::string_view top_intersection, bottom_intersection;
    std::string_view top_left, top_right, bottom_left, bottom_right;

    // Splits a preset given as 19 characters in the order above; any other
    // length is an InternalError (presets are written in the code).
    static TableBorders from_preset(std::string_view preset);
};

// "││──╞═╪╡┆╌┼├┤┬┴┌┐└┘": solid outer frame, double line under the header,
// dashed lines inside.
const TableBorders& full_box_borders();

class TextTable {
public:
    explicit TextTable(TableBorders borders = full_box_borders()) : borders_(borders) {}

    void set_header(std::vector<std::string> cells) { header_ = std::move(cells); }
    void add_row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

    // Lines joined by "\n", without a final newline. Rows with fewer cells
    // than the widest row are padded with empty cells. With `bold_header`
    // each header cell's text is wrapped in ESC[1m ... ESC[0m (the padding
    // stays outside the styling). A table without header and rows renders
    // as the empty text.
    std::string render(bool bold_header) const;

private:
    TableBorders borders_;
    std::vector<std::string> header_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace qel::diag
