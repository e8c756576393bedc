// Tokenizer: token kinds, lines, comments after ')', number forms and the
// errors of malformed literals.
#include <gtest/gtest.h>

#include <cmath>

#include "io/techfile/tokenizer.hpp"

namespace qel::io::techfile {
namespace {

// Joins each token's debug form and its line as "form@line", separated by single spaces. An empty
// list gives an empty string, which is what the empty-input and comment-only cases compare
// against.
std::string debug_all(const TokenList& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += ' ';
        out += debug_form(t.token) + "@" + std::to_string(t.line);
    }
    return out;
}

// The expected field uses the same "form@line" format as debug_all, so one string checks kind,
// value and line of every token at once.
struct TokCase {
    const char* input;
    const char* expected;  // debug forms with lines
};

class TokenizeOk : public ::testing::TestWithParam<TokCase> {};

// Fails with the tokenizer's own message if it rejects the input. Otherwise it compares the whole
// joined string, so a wrong kind, value or line anywhere fails the same equality.
TEST_P(TokenizeOk, Produces) {
    const auto& c = GetParam();
    auto r = tokenize(c.input);
    ASSERT_TRUE(r.has_value()) << c.input << " -> " << r.error().message;
    EXPECT_EQ(debug_all(*r), c.expected) << c.input;
}

// These cases pin down number and word boundaries. "-5" is an Integer but "-.5" is Number(-0.5),
// and "1." with no fraction digits is still Number(1.0). "a-5" splits into Word("a") and
// Integer(-5), while "a-b" in the error cases is rejected at the '-'.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeOk,
    ::testing::Values(
        TokCase{"", ""},
        TokCase{"; only a comment\n  ; another\n", ""},
        TokCase{"-5 -.5 1.5e-3 42 0.05", "Integer(-5)@1 Number(-0.5)@1 Number(0.0015)@1 Integer(42)@1 Number(0.05)@1"},
        TokCase{"1e-7 2E+3 1.", "Number(1e-7)@1 Number(2000.0)@1 Number(1.0)@1"},
        TokCase{"( minWidth \"M1\" 0.1 ) ; M1.W.1\n(",
                "OpenParen@1 Word(\"minWidth\")@1 Text(\"M1\")@1 Number(0.1)@1 "
                "CloseParen { comment: Some(\"M1.W.1\") }@1 OpenParen@2"},
        // A comment on the next line is not attached; an empty one counts as none.
        TokCase{")\n; M1.W.1\n) ;   \n)", "CloseParen { comment: None }@1 CloseParen { comment: None }@3 "
                                         "CloseParen { comment: None }@4"},
        TokCase{")\t ;  spaced out \t", "CloseParen { comment: Some(\"spaced out\") }@1"},
        // A string spanning lines keeps its line feed; the next token is a line lower.
        TokCase{"\"a\nb\" x", "Text(\"a\\nb\")@1 Word(\"x\")@2"},
        TokCase{"\"(\" \")\" \"a;b\"", "Text(\"(\")@1 Text(\")\")@1 Text(\"a;b\")@1"},
        TokCase{"Metal_1x a-5", "Word(\"Metal_1x\")@1 Word(\"a\")@1 Integer(-5)@1"},
        TokCase{"_x9 Über ж\r\n", "Word(\"_x9\")@1 Word(\"Über\")@1 Word(\"ж\")@1"},
        // SKILL quote before a word belongs to the word.
        TokCase{"( a 'not b )", "OpenParen@1 Word(\"a\")@1 Word(\"'not\")@1 Word(\"b\")@1 "
                                "CloseParen { comment: None }@1"}));

// line is where the error is reported. For an unterminated string it is the line where the quote
// opens (2 in "x\n\"abc\n\n"), not the last line of the input.
struct TokErr {
    const char* input;
    const char* message;
    std::uint64_t line;
};

class TokenizeErr : public ::testing::TestWithParam<TokErr> {};

// The streamed debug_all(*r) is only evaluated when the assertion fails, that is when r
// unexpectedly holds tokens.
TEST_P(TokenizeErr, Fails) {
    const auto& c = GetParam();
    auto r = tokenize(c.input);
    ASSERT_FALSE(r.has_value()) << c.input << " -> " << debug_all(*r);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().line, c.line);
}

// Overflow of a 64-bit integer is an error quoting the literal, not a fallback to a Number. "1e"
// and "-." are rejected with their whole text quoted.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeErr,
    ::testing::Values(TokErr{"-x", "unexpected character '-'", 1},
                      TokErr{"\n\n1.2.3", "unexpected character '.'", 3},
                      TokErr{"99999999999999999999", "invalid integer literal '99999999999999999999'", 1},
                      TokErr{"1e", "invalid number literal '1e'", 1},
                      TokErr{"\n-.", "invalid number literal '-.'", 2},
                      TokErr{"x\n\"abc\n\n", "unterminated string literal", 2},
                      TokErr{"a ' b", "unexpected character '''", 1},
                      TokErr{"'(a)", "unexpected character '''", 1},
                      TokErr{"\n\xe2\x80\x9cquoted\xe2\x80\x9d", "unexpected character '\xe2\x80\x9c'", 2},
                      TokErr{"a-b", "unexpected character '-'", 1},
                      TokErr{"c.d", "unexpected character '.'", 1},
                      TokErr{"a # b", "unexpected character '#'", 1},
                      TokErr{"ok \xff", "unexpected character '\xef\xbf\xbd'", 1}));

// Out-of-range exponents are not errors: 1e999 becomes infinity, -1e999 a negative value, and
// 1e-999 underflows to 0.0. All three come back as NumberToken.
TEST(Tokenize, MinusZeroAndHugeExponents) {
    auto r = tokenize("1e999 -1e999 1e-999");
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 3u);
    EXPECT_TRUE(std::isinf(std::get<NumberToken>((*r)[0].token).value));
    EXPECT_LT(std::get<NumberToken>((*r)[1].token).value, 0);
    EXPECT_EQ(std::get<NumberToken>((*r)[2].token).value, 0.0);
}

TEST(Tokenize, AnInterruptStopsALongText) {
    int questions = 0;
    auto count_and_stop = [](void* n) { return ++*static_cast<int*>(n) == 3; };
    auto r = tokenize(std::string(1 << 20, '('), Interrupt(count_and_stop, &questions));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), (ParseError{"interrupted", 0}));
    EXPECT_EQ(questions, 3);  // asked every 64 Ki characters, stopped at once
}

TEST(Tokenize, CompactListGivesBackEveryTokenAcrossBlocks) {
    // 10000 tokens span three storage blocks; each reads back with its line.
    std::string text;
    // Each line yields four tokens: a word, a text, an integer, and ')' carrying the comment "c"
    // after it. 2500 lines therefore give 10000 tokens.
    for (int i = 0; i < 2500; ++i) text += "w" + std::to_string(i) + " \"t\" " + std::to_string(i) + " ) ; c\n";
    auto r = tokenize(text);
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 10000u);
    for (std::size_t i = 0; i < 2500; ++i) {
        // Lines count from 1, so tokens 4*i to 4*i+3 all sit on line i+1.
        const std::uint64_t line = i + 1;
        EXPECT_EQ((*r)[4 * i], (LineToken{WordToken{"w" + std::to_string(i)}, line}));
        EXPECT_EQ((*r)[4 * i + 1], (LineToken{TextToken{"t"}, line}));
        EXPECT_EQ((*r)[4 * i + 2], (LineToken{IntegerToken{static_cast<std::int64_t>(i)}, line}));
        EXPECT_EQ((*r)[4 * i + 3], (LineToken{CloseParenToken{"c"}, line}));
    }
}

TEST(TokenDebug, QuotesAndEscapes) {
    EXPECT_EQ(debug_form(WordToken{"a\"b\\c\t"}), "Word(\"a\\\"b\\\\c\\t\")");
    EXPECT_EQ(debug_form(TextToken{std::string("\x01", 1)}), "Text(\"\\u{1}\")");
    EXPECT_EQ(debug_form(IntegerToken{42}), "Integer(42)");
    EXPECT_EQ(debug_form(NumberToken{1.0}), "Number(1.0)");
    EXPECT_EQ(debug_form(OpenParenToken{}), "OpenParen");
}

}  // namespace
}  // namespace qel::io::techfile
