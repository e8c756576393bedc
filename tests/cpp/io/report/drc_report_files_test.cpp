// The DRC report files: KLayout's report database and JSON, checked
// against hand-written expectations (KLayout itself reads the database in
// the Python tests).
#include <gtest/gtest.h>

#include <string>

#include "geo/polygon_f64.hpp"
#include "io/report/drc_report_files.hpp"
#include "rules/drc_result.hpp"
#include "rules/rule.hpp"
#include "rules/violation.hpp"

namespace {

using namespace qel;
using rules::DRCRule;

// Three violations over two rules. The first and third share M1.W, which is what lets the lyrdb
// test see one category for two items. Each carries a different geometry. The arguments after the
// rule are actual, deficit, geometry, required and message, as the JSON test reads them back.
rules::DrcResult sample_result() {
    rules::DrcResult result;
    const DRCRule width = DRCRule::min_width("M1.W", ids::LayerId{31, 0}, 120);
    const DRCRule odd = DRCRule::min_width("odd 'name'.1", ids::LayerId{32, 0}, 50);
    result.violations.push_back(rules::make_violation("top", 31, 0, std::nullopt, width, 80, 40,
                                                      rules::ViolationEdge{0, 0, 1500, -20}, 120, "width 80 < 120"));
    geo::PolygonF64 region({{0.0, 0.0}, {2000.0, 0.0}, {2000.0, 80.5}, {0.0, 80.5}}, geo::PolygonKind::Convex);
    result.violations.push_back(rules::make_violation("top", 32, 0, ids::LayerId{33, 1}, odd, 1, 49,
                                                      rules::ViolationRegion{region}, 50, "a <b> & \"c\""));
    result.violations.push_back(rules::make_violation("top", 31, 0, std::nullopt, width, 0, 120,
                                                      rules::ViolationPoint{-5, 7}, 120, "point"));
    return result;
}

TEST(LyrdbPathName, QuotesWhatIsNotAWord) {
    struct Case {
        std::string in, out;
    };
    // The words here start with a letter or '_' and hold letters, digits, '_' and '$'. Anything
    // else, the empty name included, is single-quoted. Inside the quotes, quote and backslash get
    // a backslash, and bytes outside printable ASCII become three-digit octal escapes, as tab
    // becomes \011.
    const Case cases[] = {
        {"M1_W", "M1_W"}, {"a$b", "a$b"}, {"_x9", "_x9"},
        {"M1.W", "'M1.W'"}, {"1abc", "'1abc'"}, {"a b", "'a b'"}, {"", "''"},
        {"it's", "'it\\'s'"}, {"a\\b", "'a\\\\b'"}, {"\xC3\xA9", "'\\303\\251'"}, {"tab\t", "'tab\\011'"},
    };
    for (const Case& c : cases) EXPECT_EQ(io::report::lyrdb_path_name(c.in), c.out) << c.in;
}

TEST(Lyrdb, OneCategoryPerRuleAndOneItemPerViolationInMicrometres) {
    // At 1000 DBU per micrometre, the edge (0,0)-(1500,-20) becomes (0,0;1.5,-0.02), and the
    // region's 80.5 DBU height becomes 0.0805.
    const std::string text = io::report::lyrdb_text(sample_result(), "top<1>", 1000);
    // Categories in order of first violation, each once.
    const size_t first = text.find("<name>M1.W</name>");
    const size_t second = text.find("<name>odd &apos;name&apos;.1</name>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    // Searching past the first hit finds no second M1.W category, even though two violations use
    // that rule.
    EXPECT_EQ(text.find("<name>M1.W</name>", first + 1), std::string::npos);
    EXPECT_NE(text.find("<description>minimum width (120 DBU)</description>"), std::string::npos);
    // Items: category path, cell, comment and value.
    EXPECT_NE(text.find("<category>&apos;M1.W&apos;</category>\n   <cell>top&lt;1&gt;</cell>"), std::string::npos);
    EXPECT_NE(text.find("<comment>a &lt;b&gt; &amp; &quot;c&quot;</comment>"), std::string::npos);
    EXPECT_NE(text.find("<value>edge: (0,0;1.5,-0.02)</value>"), std::string::npos);
    EXPECT_NE(text.find("<value>polygon: (0,0;2,0;2,0.0805;0,0.0805)</value>"), std::string::npos);
    // A point is written as a box whose two corners coincide.
    EXPECT_NE(text.find("<value>box: (-0.005,0.007;-0.005,0.007)</value>"), std::string::npos);
    // The top cell name passed in is XML-escaped the same way as the item cells.
    EXPECT_EQ(text.find("<top-cell>top&lt;1&gt;</top-cell>") != std::string::npos, true);
}

TEST(ViolationsJson, OneRecordPerViolation) {
    // At 100 DBU per micrometre, each um value is the DBU value divided by 100: 1500 becomes 15
    // and -20 becomes -0.2.
    const std::string text = io::report::violations_json(sample_result(), 100);
    EXPECT_NE(text.find("{\"rule\": \"M1.W\", \"kind\": \"MinWidth\", \"severity\": \"error\", \"cell\": \"top\", "
                        "\"layer\": [31, 0], \"other_layer\": null, \"message\": \"width 80 < 120\", "
                        "\"actual_dbu\": 80, \"deficit_dbu\": 40, \"required_dbu\": 120, \"geometry\": {\"type\": "
                        "\"edge\", \"dbu\": [[0, 0], [1500, -20]], \"um\": [[0, 0], [15, -0.2]]}}"),
              std::string::npos)
        << text;
    // JSON escapes only the double quotes here. The <, > and & that lyrdb turned into entities
    // stay literal.
    EXPECT_NE(text.find("\"other_layer\": [33, 1], \"message\": \"a <b> & \\\"c\\\"\""), std::string::npos);
    // Region coordinates keep their fraction in the dbu array, so 80.5 is not rounded.
    EXPECT_NE(text.find("\"type\": \"region\", \"dbu\": [[0, 0], [2000, 0], [2000, 80.5], [0, 80.5]]"),
              std::string::npos);
    EXPECT_NE(text.find("\"type\": \"point\", \"dbu\": [[-5, 7]], \"um\": [[-0.05, 0.07]]"), std::string::npos);
    // No violations gives an empty array followed by a newline.
    EXPECT_EQ(io::report::violations_json(rules::DrcResult{}, 1000), "[]\n");
}

TEST(ViolationsJson, EscapesTextAndKeepsItValidUtf8) {
    rules::DrcResult result;
    const DRCRule rule = DRCRule::min_width("r\"\\\n", ids::LayerId{1, 0}, 1);
    // The cell name holds a byte that is not valid UTF-8 and a control byte. The message is valid
    // multi-byte UTF-8.
    result.violations.push_back(rules::make_violation("c\xFF\x01", 1, 0, std::nullopt, rule, 0, 1,
                                                      rules::ViolationPoint{0, 0}, 1, "\xC2\xB5m"));
    const std::string text = io::report::violations_json(result, 1000);
    // The quote, backslash and newline in the rule name become backslash escapes, the newline as
    // \n.
    EXPECT_NE(text.find("\"rule\": \"r\\\"\\\\\\n\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"cell\": \"c\xEF\xBF\xBD\\u0001\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"message\": \"\xC2\xB5m\""), std::string::npos) << text;
}

}  // namespace
