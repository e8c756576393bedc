/*
 * Checks the UTF-8 decoder and the quoted() formatter against tables of inputs and expected
 * results, each case run on its own with nothing carried between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/quoted.hpp"
#include "util/unicode.hpp"

namespace {

TEST(Utf8, DecodeRejectsMalformedInput) {
    using qel::util::decode_utf8;
    struct Case {
        std::string text;
        bool valid;
        size_t length;
        char32_t code;
    };
    // Valid sequences report their byte count and code point; every malformed one reports invalid,
    // length 1 and U+FFFD, so a caller stepping by length resumes at the very next byte.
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

}  // namespace
