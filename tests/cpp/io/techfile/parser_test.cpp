// Parser: the sections read into the record, the sections skipped, and every
// error with its line.
#include <gtest/gtest.h>

#include "io/techfile/parser.hpp"
#include "io/techfile/tokenizer.hpp"

namespace qel::io::techfile {
namespace {

// Tokenizes first and returns a tokenizer failure unchanged, so the error cases below check
// messages from both stages through the same ParseError type. Parsing runs only on a complete
// token list.
std::expected<TechFileDto, ParseError> parse_text(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::unexpected(tokens.error());
    return parse(*tokens);
}

// A failed parse is reported with its message and line, but an empty record is still returned so
// the test's own comparisons keep running. An empty record is also what empty input should give,
// so the expectation here is what flags the failure in that case.
TechFileDto parse_ok(std::string_view text) {
    auto r = parse_text(text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message + " at " + std::to_string(r.error().line));
    return r ? *r : TechFileDto{};
}

// Input with no section at all, or only comments, must yield a default-constructed record rather
// than an error.
TEST(Parse, EmptyAndCommentOnlyInputsGiveEmptyRecord) {
    EXPECT_EQ(parse_ok(""), TechFileDto{});
    EXPECT_EQ(parse_ok("; header\n;; more\n"), TechFileDto{});
    // Non-words outside any section are ignored, stray parentheses included.
    EXPECT_EQ(parse_ok("42 \"text\" ( ) 0.5 )"), TechFileDto{});
}

// One input touches every section the parser keeps and several it passes over: viewTypeUnits,
// techDisplays, equivalentLayers and devices. The `")"` inside a quoted string in techDisplays
// must not close the group early.
TEST(Parse, EverySectionTheBuildReads) {
    const auto dto = parse_ok(R"TF(
controls(
 techParams(
  ( mfgGrid 0.005 )
  ( technology "demo" )
  ( flags t )
  ( list ( 1 2 ) )
  ( scale 1 )
 )
 viewTypeUnits( ( maskLayout "micron" 1000 ) )
)
layerDefinitions(
 techPurposes( ( drawing 252 drw ) ( pin 251 ) )
 techLayers(
  ( Metal1 31 )
  ( Metal2 32 "M2" )
  ( Small -0.5 )
  ( Frac 31.9 M )
 )
 techLayerPurposePriorities( ( Metal1 drawing ) ( "Metal2" "pin" ) )
 techDisplays( ( x ( y ")" ) ) )
)
layerRules(
 viaLayers( ( Metal1 Via1 Metal2 ) )
 streamLayers(
  ( ("Metal1" "drawing") 70000 -1 t )
  ( ("Metal2" "pin") 12.7 3 nil )
  ( Metal2 5 0 nil )
 )
 layerFunctions( ( Metal1 "metal" 1 ) ( Via1 "cut" ) )
 equivalentLayers( ( a b ) )
)
physicalRules(
 mfgGridResolution( ( 0.001 ) ( 0.005 ) )
 spacingRules(
  ( minWidth "Metal1" 0.1 ) ; M1.W.1
  ( minSpacing "Metal1" 1 )
  ( minSpacing "Metal1" "Metal2" 0.2 )
  ( minNotch "Metal1" 0.3 )
  ( minArea "Metal1" 0.01 )
 )
 orderedSpacingRules( ( minEnclosure "Metal1" "Via1" 0.05 ) )
)
electricalRules(
 characterizationRules(
  ( sheetRes "Metal1" 0.08 ) ; per square
  ( contactRes "Via1" 5 )
 )
)
devices( tcCreateCDSDeviceClass() )
)TF");
    // Only tuples whose value is a number are kept. `technology "demo"`, `flags t` and `list ( 1 2
    // )` are dropped, leaving mfgGrid 0.005 and scale 1 in file order.
    EXPECT_EQ(dto.tech_params, (std::vector<std::pair<std::string, double>>{{"mfgGrid", 0.005}, {"scale", 1.0}}));
    // A purpose with no abbreviation takes its own name: pin becomes {"pin", "pin", 251}.
    EXPECT_EQ(dto.tech_purposes, (std::vector<LayerDeclDto>{{"drawing", "drw", 252}, {"pin", "pin", 251}}));
    // Fractional layer numbers are cut toward zero: -0.5 becomes 0 and 31.9 becomes 31. A bare
    // word such as M counts as an abbreviation just like the quoted "M2".
    EXPECT_EQ(dto.tech_layers, (std::vector<LayerDeclDto>{{"Metal1", "Metal1", 31},
                                                          {"Metal2", "M2", 32},
                                                          {"Small", "Small", 0},
                                                          {"Frac", "M", 31}}));
    EXPECT_EQ(dto.layer_purpose_priorities,
              (std::vector<std::pair<std::string, std::string>>{{"Metal1", "drawing"}, {"Metal2", "pin"}}));
    EXPECT_EQ(dto.via_layers, (std::vector<ViaLayerDeclDto>{{"Metal1", "Via1", "Metal2"}}));
    // Unlike techLayers, stream numbers are forced into range rather than refused: 70000 becomes
    // 65535, -1 becomes 0 and 12.7 becomes 12. The bare name Metal2 gets the purpose drawing, and
    // t/nil map to true/false.
    EXPECT_EQ(dto.stream_layers, (std::vector<StreamLayerDeclDto>{{"Metal1", "drawing", 65535, 0, true},
                                                                  {"Metal2", "pin", 12, 3, false},
                                                                  {"Metal2", "drawing", 5, 0, false}}));
    // The mask number is optional. Via1 has none, so it is nullopt rather than 0.
    EXPECT_EQ(dto.layer_functions,
              (std::vector<LayerFunctionDeclDto>{{"Metal1", "metal", 1u}, {"Via1", "cut", std::nullopt}}));
    // With two mfgGridResolution tuples, the expected value is the last one, 0.005.
    EXPECT_EQ(dto.mfg_grid_resolution, 0.005);
    // Rules from spacingRules come first and orderedSpacingRules follow, each in file order. A
    // trailing comment on a rule becomes its name (M1.W.1). minSpacing with one layer or with two
    // layers gives two distinct declaration kinds.
    EXPECT_EQ(dto.rules, (std::vector<RuleDeclDto>{
                             MinWidthDecl{"Metal1", 0.1, "M1.W.1"},
                             MinSpacingDecl{"Metal1", 1.0, std::nullopt},
                             MinSpacingInterDecl{"Metal1", "Metal2", 0.2, std::nullopt},
                             MinNotchDecl{"Metal1", 0.3, std::nullopt},
                             MinAreaDecl{"Metal1", 0.01, std::nullopt},
                             MinEnclosureDecl{"Metal1", "Via1", 0.05, std::nullopt},
                         }));
    // The comment after a characterization tuple is kept as its text ("per square"). Without one
    // the text is nullopt, and the integer 5 is read as 5.0.
    EXPECT_EQ(dto.electrical, (std::vector<ElectricalDeclDto>{{"sheetRes", "Metal1", "per square", 0.08},
                                                              {"contactRes", "Via1", std::nullopt, 5.0}}));
    // The parser has no file to name the record after.
    EXPECT_TRUE(dto.name.empty());
}

// A subsection name counts only under its own parent section. Elsewhere the whole group is
// skipped, contents included.
TEST(Parse, SubsectionsAreKnownOnlyInTheirOwnSection) {
    // techLayers under layerRules is some other tool's data: skipped.
    const auto dto = parse_ok("layerRules( techLayers( ( M1 1 ) ) )\ncontrols( spacingRules( (x) ) )");
    EXPECT_TRUE(dto.tech_layers.empty());
    EXPECT_TRUE(dto.rules.empty());
}

// 200000 nested parentheses in a skipped group must be passed over without exhausting the stack.
// The section that follows must still be read, which shows the skip ends at the matching close.
TEST(Parse, DeepNestingInSkippedGroupsIsHandledWithoutRecursion) {
    std::string deep = "techDisplays(";
    deep += std::string(200000, '(');
    deep += std::string(200000, ')');
    deep += ")\nlayerDefinitions( techLayers( ( M1 1 ) ) )";
    EXPECT_EQ(parse_ok(deep).tech_layers.size(), 1u);

    auto r = parse_text(std::string("junk") + std::string(300000, '('));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), (ParseError{"unterminated section (unmatched '(')", 0}));
}

struct ErrCase {
    const char* input;
    const char* message;
    std::uint64_t line;
};

class ParseErr : public ::testing::TestWithParam<ErrCase> {};

TEST_P(ParseErr, Fails) {
    const auto& c = GetParam();
    auto r = parse_text(c.input);
    ASSERT_FALSE(r.has_value()) << c.input;
    EXPECT_EQ(r.error().message, c.message) << c.input;
    EXPECT_EQ(r.error().line, c.line) << c.input;
}

// The rule keyword is matched together with its arity. Because of that, minWidth with two layers
// and minEnclosure with one layer are reported as unknown keywords rather than as type errors.
// Out-of-range layer numbers in techLayers are errors, and 1e999 is reported as inf.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseErr,
    ::testing::Values(
        ErrCase{"\nstray 42", "expected '(' in stray, got Integer(42)", 2},
        ErrCase{"stray", "unexpected end of file in stray", 0},
        ErrCase{"layerDefinitions(\n techLayers(\n ( M1 ( ) )\n )\n)",
                "expected number in techLayers number, got OpenParen", 3},
        ErrCase{"physicalRules(\n", "unexpected end of file in physicalRules", 0},
        ErrCase{"physicalRules( spacingRules( ( minWidth \"M1\" 0.1 )", "unexpected end of file in spacingRules", 0},
        ErrCase{"physicalRules( 42 )", "expected word/identifier in physicalRules, got Integer(42)", 1},
        ErrCase{"physicalRules( spacingRules 1 )", "expected '(' in spacingRules, got Integer(1)", 1},
        ErrCase{"physicalRules( spacingRules( ( minWidth \"M1\" \"M2\" 0.1 ) ) )",
                "unknown DRC rule keyword 'minWidth'", 0},
        ErrCase{"physicalRules( spacingRules( ( minEnclosure \"M1\" 0.1 ) ) )",
                "unknown DRC rule keyword 'minEnclosure'", 0},
        ErrCase{"physicalRules( spacingRules(\n( maxWidth \"M1\" 3 ) ) )", "unknown DRC rule keyword 'maxWidth'", 0},
        ErrCase{"physicalRules( spacingRules(\n( minWidth M1 3 ) ) )",
                "expected quoted string in DRC rule layer1, got Word(\"M1\")", 2},
        ErrCase{"physicalRules( spacingRules(\n( minWidth \"M1\" 3 x ) ) )",
                "expected ')' in DRC rule tuple, got Word(\"x\")", 2},
        ErrCase{"techDisplays( ( a \")\" ( b ) )", "unterminated section (unmatched '(')", 0},
        // Layer numbers outside their field are refused where they stand,
        // never clamped or wrapped onto another layer.
        ErrCase{"layerDefinitions( techLayers(\n ( bigA 65537 ) ) )",
                "techLayers number 65537 of \"bigA\" is outside 0..65535", 2},
        ErrCase{"layerDefinitions( techLayers( ( neg -1 ) ) )", "techLayers number -1 of \"neg\" is outside 0..65535",
                1},
        ErrCase{"layerDefinitions( techLayers( ( huge 1e999 ) ) )",
                "techLayers number inf of \"huge\" is outside 0..65535", 1},
        ErrCase{"layerDefinitions( techLayers( ( 5 1 ) ) )",
                "expected name (word or quoted string) in techLayers name, got Integer(5)", 1},
        ErrCase{"layerRules( streamLayers( ( 5 1 0 t ) ) )",
                "expected '(' in streamLayers layer sub-tuple, got Integer(5)", 1},
        ErrCase{"layerRules( streamLayers( ( (M1 \"d\") 1 0 t ) ) )",
                "expected quoted string in streamLayers layer, got Word(\"M1\")", 1},
        ErrCase{"layerRules( streamLayers( ( (\"M1\" \"d\") 1 0 \"t\" ) ) )",
                "expected word/identifier in streamLayers translate, got Text(\"t\")", 1},
        ErrCase{"layerRules( layerFunctions( ( M1 metal ) ) )",
                "expected quoted string in layerFunctions function, got Word(\"metal\")", 1},
        // Only tuples with a value at all are passed over in techParams.
        ErrCase{"controls( techParams( ( key ) ) )", "expected number in techParams value, got CloseParen { comment: None }", 1},
        ErrCase{"controls( techParams( ( \"key\" 1 ) ) )",
                "expected word/identifier in techParams key, got Text(\"key\")", 1},
        ErrCase{"electricalRules( characterizationRules( ( sheetRes M1 1 ) ) )",
                "expected quoted string in charRules layer, got Word(\"M1\")", 1},
        ErrCase{"physicalRules( mfgGridResolution( ( x ) ) )",
                "expected number in mfgGridResolution, got Word(\"x\")", 1}));

}  // namespace
}  // namespace qel::io::techfile
