/*
 * Checks display_width, which counts terminal columns rather than bytes, and TextTable, which
 * draws boxed tables with columns sized by that width. Wide and fullwidth characters count two,
 * combining marks, zero-width characters and ANSI escapes count nothing, and malformed UTF-8
 * counts one column per byte. Border drawing comes from a preset string of exactly nineteen
 * pieces.
 */
#include <gtest/gtest.h>

#include <string>

#include "diag/display_width.hpp"
#include "diag/text_table.hpp"
#include "errors/internal_error.hpp"

using qel::diag::display_width;
using qel::diag::TextTable;

namespace {

TEST(DisplayWidth, CountsColumnsNotBytes) {
    struct Case {
        std::string text;
        size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"—", 1},               // 3 bytes
        {"µm", 2},              // 2-byte µ
        {"45°", 3},
        {"DBU²", 4},
        {"金属", 4},            // wide
        {"ｆｕｌｌ", 8},        // fullwidth forms
        {"e\xCC\x81", 1},       // e + combining acute
        {"a\xE2\x80\x8B" "b", 2},  // zero-width space
        {"\x1b[1mbold\x1b[0m", 4},
        {"\xFF\xFE", 2},        // invalid bytes count one each
        {"\xE2\x80", 2},        // truncated sequence: two invalid bytes
        {"\xF0\x9F\x98\x80", 2},  // emoji
    };
    // The text is streamed on failure so the failing case can be identified.
    for (const Case& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

// Each column takes its widest cell plus one space on each side: "µµµµ" is 8 bytes but 4 columns,
// so the first column is 6 wide. The header and short rows are padded with empty cells up to the
// longest row's count, 3 here.
TEST(TextTable, PadsShortRowsAndKeepsColumnsAligned) {
    TextTable t;
    t.set_header({"A", "Bee"});
    t.add_row({"µµµµ"});
    t.add_row({"x", "y", "extra"});
    EXPECT_EQ(t.render(false),
              "┌──────┬─────┬───────┐\n"
              "│ A    ┆ Bee ┆       │\n"
              "╞══════╪═════╪═══════╡\n"
              "│ µµµµ ┆     ┆       │\n"
              "├╌╌╌╌╌╌┼╌╌╌╌╌┼╌╌╌╌╌╌╌┤\n"
              "│ x    ┆ y   ┆ extra │\n"
              "└──────┴─────┴───────┘");
}

TEST(TextTable, WithoutHeaderAndEmpty) {
    TextTable none;
    // A table with no header and no rows renders to the empty string, not an empty frame.
    EXPECT_EQ(none.render(true), "");
    TextTable rows_only;
    rows_only.add_row({"a"});
    rows_only.add_row({"bb"});
    // Without a header there is no ═ rule; rows are still separated by dashed ╌ lines.
    EXPECT_EQ(rows_only.render(true),
              "┌────┐\n"
              "│ a  │\n"
              "├╌╌╌╌┤\n"
              "│ bb │\n"
              "└────┘");
}

TEST(TextTable, BorderPresetMustHaveNineteenPieces) {
    using qel::diag::TableBorders;
    // Eighteen pieces; the count is in characters, since every piece here is a multi-byte
    // character.
    EXPECT_THROW(TableBorders::from_preset("││──╞═╪╡┆╌┼├┤┬┴┌┐└"), qel::InternalError);
    // Twenty pieces, the last an extra ASCII 'x', is rejected too.
    EXPECT_THROW(TableBorders::from_preset("││──╞═╪╡┆╌┼├┤┬┴┌┐└┘x"), qel::InternalError);
    const TableBorders ascii = TableBorders::from_preset("||--+=+++.+++++++++");
    TextTable t(ascii);
    t.set_header({"h"});
    t.add_row({"r"});
    EXPECT_EQ(t.render(false), "+---+\n| h |\n+===+\n| r |\n+---+");
}

}  // namespace
