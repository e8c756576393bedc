#include <gtest/gtest.h>

#include <string>

#include "diag/display_width.hpp"
#include "diag/text_table.hpp"
#include "errors/internal_error.hpp"
#include "util/quoted.hpp"
#include "util/unicode.hpp"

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
    for (const Case& c : cases) EXPECT_EQ(display_width(c.text), c.width) << c.text;
}

TEST(Utf8, DecodeRejectsMalformedInput) {
    using qel::util::decode_utf8;
    struct Case {
        std::string text;
        bool valid;
        size_t length;
        char32_t code;
    };
    const Case cases[] = {
        {"A", true, 1, U'A'},
        {"\xC2\xB5", true, 2, 0xB5},
        {"\xE2\x80\x94", true, 3, 0x2014},
        {"\xF0\x9F\x98\x80", true, 4, 0x1F600},
        {"\xC0\x80", false, 1, 0xFFFD},          // overlong
        {"\xED\xA0\x80", false, 1, 0xFFFD},      // surrogate
        {"\xF4\x90\x80\x80", false, 1, 0xFFFD},  // above U+10FFFF
        {"\xE2\x80", false, 1, 0xFFFD},          // truncated at the end
        {"\x80", false, 1, 0xFFFD},              // stray continuation byte
    };
    for (const Case& c : cases) {
        const auto ch = decode_utf8(c.text, 0);
        EXPECT_EQ(ch.valid, c.valid);
        EXPECT_EQ(ch.length, c.length);
        EXPECT_EQ(ch.code, c.code);
    }
}

TEST(Quoted, EscapesLikeAStringLiteral) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"demo", "\"demo\""},
        {"<unnamed>", "\"<unnamed>\""},
        {"a\"b", "\"a\\\"b\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"it's", "\"it's\""},
        {"t\tr\rn\n", "\"t\\tr\\rn\\n\""},
        {std::string("nul\0x", 5), "\"nul\\0x\""},
        {"\x1b[1m", "\"\\u{1b}[1m\""},
        {"µm — 金属", "\"µm — 金属\""},
        {"e\xCC\x81", "\"e\\u{301}\""},
        {"\xC2\x85", "\"\\u{85}\""},
        {"\xE2\x80\x8B", "\"\\u{200b}\""},
        {"\xFF", "\"\\xff\""},
    };
    for (const Case& c : cases) EXPECT_EQ(qel::util::quoted(c.in), c.out);
}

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
    EXPECT_EQ(none.render(true), "");
    TextTable rows_only;
    rows_only.add_row({"a"});
    rows_only.add_row({"bb"});
    EXPECT_EQ(rows_only.render(true),
              "┌────┐\n"
              "│ a  │\n"
              "├╌╌╌╌┤\n"
              "│ bb │\n"
              "└────┘");
}

TEST(TextTable, BorderPresetMustHaveNineteenPieces) {
    using qel::diag::TableBorders;
    EXPECT_THROW(TableBorders::from_preset("││──╞═╪╡┆╌┼├┤┬┴┌┐└"), qel::InternalError);
    EXPECT_THROW(TableBorders::from_preset("││──╞═╪╡┆╌┼├┤┬┴┌┐└┘x"), qel::InternalError);
    const TableBorders ascii = TableBorders::from_preset("||--+=+++.+++++++++");
    TextTable t(ascii);
    t.set_header({"h"});
    t.add_row({"r"});
    EXPECT_EQ(t.render(false), "+---+\n| h |\n+===+\n| r |\n+---+");
}

}  // namespace
