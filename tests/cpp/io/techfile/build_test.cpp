// Building a technology from technology-file text: layers, styles, vias,
// purposes, functions, grid, rules with names and DBU thresholds,
// electrical parameters, and every build error.
#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <tuple>

#include "io/techfile/build.hpp"
#include "io/techfile/reader.hpp"

namespace qel::io::techfile {
namespace {

using ids::LayerId;
using tech::Technology;

// On a parse or build failure, the test is marked failed with the reader's message and an empty
// Technology is returned, so the caller's later assertions still run.
Technology load(std::string_view text) {
    auto r = TechFileReader::parse_str(text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? std::move(*r) : Technology{};
}

// If parsing unexpectedly succeeds, the test fails and the empty string is returned, which no
// expected message equals.
std::string load_error(std::string_view text) {
    auto r = TechFileReader::parse_str(text);
    EXPECT_FALSE(r.has_value()) << text;
    return r ? "" : r.error().message();
}

// Wraps a body in the minimal nesting the reader needs for layer declarations, and rules does the
// same for spacing rules.
std::string layers(std::string_view body) { return fmt::format("layerDefinitions( techLayers( {} ) )\n", body); }
std::string rules(std::string_view body) { return fmt::format("physicalRules( spacingRules( {} ) )\n", body); }

// The three layers are looked up as numbers 31, 32 and 50, each with datatype 0.
const std::string kM1M2V1 = layers("( M1 31 ) ( M2 32 ) ( V1 50 )");

// A linear search by name. Throwing instead of returning null makes a missing rule fail the test
// with its name in the error.
const rules::DRCRule& rule_named(const Technology& t, std::string_view name) {
    for (const auto& e : t.rules())
        if (e.rule.name == name) return e.rule;
    throw std::runtime_error("no rule " + std::string(name));
}

TEST(Build, SingleLayerWithAbbreviationAndDefaultStyle) {
    const Technology t = load("layerDefinitions( techLayers( ( Metal1 31 M1 ) ) )");
    ASSERT_EQ(t.layer_count(), 1u);
    const auto* info = t.get_layer_def(LayerId{31, 0});
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->def.name, "Metal1");
    EXPECT_EQ(info->abbrev, "M1");
    EXPECT_EQ(info->def.style.name, "Metal1");
    EXPECT_TRUE(info->def.style.visible);
    EXPECT_EQ(info->def.style.fill, tech::FillStyle::Solid);
    EXPECT_EQ(info->def.style, (tech::LayerStyle{"Metal1", tech::LayerStyle::pack_color(216, 75, 210, 255),
                                                    true, tech::FillStyle::Solid}));
    // With nothing else in the file, the grid is 1 DBU, 1000 DBU per micrometre is used, and there
    // are no rules and no name.
    EXPECT_EQ(t.drc_grid_dbu(), 1u);
    EXPECT_EQ(t.dbu_per_um(), 1000u);
    EXPECT_TRUE(t.rules().empty());
    EXPECT_TRUE(t.name().empty());
    // The name and the abbreviation both resolve.
    EXPECT_EQ(t.layer_id("M1"), (LayerId{31, 0}));
    EXPECT_EQ(t.layer_id("Metal1"), (LayerId{31, 0}));
}

TEST(Build, LaterLayerNamesWinAndOutOfRangeNumbersAreRefused) {
    // Top sits at the highest accepted number. "A" is declared twice, so the rule on "A" resolves
    // to the later number 6.
    const Technology t = load(layers("( Top 65535 ) ( A 5 ) ( A 6 )") + rules("( minWidth \"A\" 0.1 )"));
    EXPECT_NE(t.get_layer_def(LayerId{65535, 0}), nullptr);
    EXPECT_EQ(t.rules()[0].rule.scope, rules::RuleScope::intra_layer(LayerId{6, 0}));

    // A record built by hand (not through the parser) meets the same range:
    // 65567 must not land on layer 31.
    TechFileDto dto;
    dto.tech_layers.push_back(LayerDeclDto{"Big", "Big", 65567});
    auto r = into_technology(std::move(dto));
    ASSERT_FALSE(r.has_value());
    // 65567 is 65536 + 31, which is what a 16-bit truncation would turn into 31.
    EXPECT_EQ(r.error().message(), "invalid tech file entry: techLayers number 65567 of \"Big\" is outside 0..65535");
}

TEST(Build, RuleKindsScopesNamesAndThresholds) {
    const Technology t = load(kM1M2V1 + rules(R"(
        ( minWidth "M1" 0.1 )
        ( minWidth "M1" 0.1 )
        ( minWidth "M1" 0.12 ) ; Rule7
        ( minWidth "M1" 0.13 )
        ( minSpacing "M1" 1 )
        ( minSpacing "M1" "M2" 0.2 )
        ( minNotch "M2" 0.0999999 )
        ( minArea "M1" 0.01 )
        ( minWidth "V1" 0 ))") +
                              "physicalRules( orderedSpacingRules( ( minEnclosure \"M1\" \"V1\" 0.05 ) ) )");
    const LayerId m1{31, 0}, m2{32, 0}, v1{50, 0};
    std::vector<std::string> names;
    for (const auto& e : t.rules()) {
        names.push_back(e.rule.name);
        EXPECT_TRUE(e.enabled);
        EXPECT_EQ(e.rule.severity, rules::Severity::Error);
    }
    // A name is the kind followed by its layer names joined by dots. A repeat gets _2, then _3. A
    // trailing ; comment on the rule's line names it outright, as Rule7 shows.
    EXPECT_EQ(names, (std::vector<std::string>{"minWidth.M1", "minWidth.M1_2", "Rule7", "minWidth.M1_3",
                                               "minSpacing.M1", "minSpacing.M1.M2", "minNotch.M2", "minArea.M1",
                                               "minWidth.V1", "minEnclosure.M1.V1"}));
    // Lengths convert at 1000 DBU per micrometre: 0.1 becomes 100, 0.12 becomes 120 and 1 becomes
    // 1000.
    EXPECT_EQ(rule_named(t, "minWidth.M1").kind, rules::RuleKind::min_width(100));
    EXPECT_EQ(rule_named(t, "Rule7").kind, rules::RuleKind::min_width(120));
    EXPECT_EQ(rule_named(t, "minSpacing.M1").kind, rules::RuleKind::min_spacing(1000));
    EXPECT_EQ(rule_named(t, "minSpacing.M1").scope, rules::RuleScope::intra_layer(m1));
    EXPECT_EQ(rule_named(t, "minSpacing.M1.M2").kind, rules::RuleKind::min_spacing(200));
    EXPECT_EQ(rule_named(t, "minSpacing.M1.M2").scope, rules::RuleScope::inter_layer(m1, m2));
    // 0.0999999 µm is 99.9999 DBU and is accepted as 100, so a near-whole result is rounded, while
    // 0.0005 µm in the error cases is refused.
    EXPECT_EQ(rule_named(t, "minNotch.M2").kind, rules::RuleKind::min_notch(100));
    // Areas scale by 1000 squared: 0.01 µm² becomes 10000 DBU².
    EXPECT_EQ(rule_named(t, "minArea.M1").kind, rules::RuleKind::min_area(10000));
    EXPECT_EQ(rule_named(t, "minWidth.V1").kind, rules::RuleKind::min_width(0));  // 0 is a value, not a clamp
    // The orderedSpacingRules entry comes after every spacingRules entry. Its scope keeps the
    // first-named layer first.
    EXPECT_EQ(rule_named(t, "minEnclosure.M1.V1").kind, rules::RuleKind::min_enclosure(50));
    EXPECT_EQ(rule_named(t, "minEnclosure.M1.V1").scope, rules::RuleScope::inter_layer(m1, v1));
    EXPECT_EQ(t.min_enclosure(m1, v1), 50u);
    // 130 comes from the 0.13 rule, which for M1 is both the last and the largest width.
    EXPECT_EQ(t.min_width(m1), 130u);
}

TEST(Build, GridFromTechParams) {
    struct Case {
        const char* text;
        std::uint32_t grid;
    };
    // mfgGrid 0.005 sets a 5 DBU grid, and a matching mfgGridResolution is accepted.
    // mfgGridResolution alone leaves the 1 DBU default. The first mfgGrid wins over a later one,
    // drcGrid does not set the grid, and unrelated techParams entries are skipped.
    const Case ok[] = {
        {"controls( techParams( ( mfgGrid 0.005 ) ) )", 5},
        {"controls( techParams( ( mfgGrid 0.005 ) ) ) physicalRules( mfgGridResolution( ( 0.005 ) ) )", 5},
        {"physicalRules( mfgGridResolution( ( 0.005 ) ) )", 1},
        {"controls( techParams( ( drcGrid 0.01 ) ( mfgGrid 0.002 ) ( mfgGrid 0.01 ) ) )", 2},
        {"controls( techParams( ( technology \"x\" ) ( mfgGrid 0.001 ) ) )", 1},
    };
    for (const auto& c : ok) EXPECT_EQ(load(c.text).drc_grid_dbu(), c.grid) << c.text;
}

struct ErrCase {
    std::string text;
    const char* message;
};

class BuildErr : public ::testing::TestWithParam<ErrCase> {};

// Each case compares the whole error message, so any change in the builder's wording shows up
// here.
TEST_P(BuildErr, FailsWithoutTechnology) { EXPECT_EQ(load_error(GetParam().text), GetParam().message); }

// Lengths must land on a whole DBU, so 0.0005 µm (0.5 DBU) and 0.0000005 µm² (0.5 DBU²) fail.
// Lengths must fit 0..4294967295 and areas 0..18446744073709551615, so negatives and 1e30 fail
// with the value spelled out in full. A 1 DBU resolution against a 5 DBU grid is a mismatch, while
// 0.0001 fails conversion before any comparison. Parse errors carry the line the reader reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildErr,
    ::testing::Values(
        ErrCase{kM1M2V1 + rules("( minWidth \"M9\" 0.1 )"),
                "invalid tech file entry: unknown layer 'M9' referenced in rule"},
        ErrCase{kM1M2V1 + rules("( minSpacing \"M1\" \"M9\" 0.1 )"),
                "invalid tech file entry: unknown layer 'M9' referenced in rule"},
        // Abbreviations are not rule layer names.
        ErrCase{layers("( Metal1 31 M1 )") + rules("( minWidth \"M1\" 0.1 )"),
                "invalid tech file entry: unknown layer 'M1' referenced in rule"},
        ErrCase{kM1M2V1 + rules("( minWidth \"M1\" 0.0005 )"),
                "invalid tech file entry: length 0.0005 µm does not convert to a whole number of DBU (got "
                "0.5000, expected integer)"},
        ErrCase{kM1M2V1 + rules("( minArea \"M1\" 0.0000005 )"),
                "invalid tech file entry: area 0.0000005 µm² does not convert to a whole number of DBU² (got "
                "0.5000, expected integer)"},
        ErrCase{"controls( techParams( ( mfgGrid 0.0005 ) ) )",
                "invalid tech file entry: length 0.0005 µm does not convert to a whole number of DBU (got "
                "0.5000, expected integer)"},
        // Values outside their field name the field and the value.
        ErrCase{"controls( techParams( ( mfgGrid -0.005 ) ) )",
                "invalid tech file entry: techParams mfgGrid -0.005 µm is outside 0..4294967295 DBU"},
        ErrCase{"controls( techParams( ( mfgGrid 1e30 ) ) )",
                "invalid tech file entry: techParams mfgGrid 1000000000000000000000000000000 µm is outside "
                "0..4294967295 DBU"},
        ErrCase{"controls( techParams( ( mfgGrid 0.005 ) ) ) physicalRules( mfgGridResolution( ( -0.005 ) ) )",
                "invalid tech file entry: mfgGridResolution -0.005 µm is outside 0..4294967295 DBU"},
        ErrCase{kM1M2V1 + rules("( minWidth \"V1\" -0.1 )"),
                "invalid tech file entry: rule minWidth.V1 value -0.1 µm is outside 0..4294967295 DBU"},
        ErrCase{kM1M2V1 + rules("( minArea \"M1\" -2 )"),
                "invalid tech file entry: rule minArea.M1 value -2 µm² is outside 0..18446744073709551615 DBU²"},
        ErrCase{"controls( techParams( ( mfgGrid 0.005 ) ) ) physicalRules( mfgGridResolution( ( 0.001 ) ) )",
                "invalid tech file entry: mfgGridResolution (0.001 µm = 1 DBU) does not match techParams "
                "mfgGrid (0.005 µm = 5 DBU)"},
        ErrCase{"controls( techParams( ( mfgGrid 0.005 ) ) ) physicalRules( mfgGridResolution( ( 0.0001 ) ) )",
                "invalid tech file entry: length 0.0001 µm does not convert to a whole number of DBU (got "
                "0.1000, expected integer)"},
        // A generated "x_2" meets an explicit "minWidth.M1_2".
        ErrCase{kM1M2V1 + rules("( minWidth \"M1\" 0.1 ) ; minWidth.M1_2\n( minWidth \"M1\" 0.1 )\n"
                                "( minWidth \"M1\" 0.1 )"),
                "invalid tech file entry: duplicate DRC rule name: 'minWidth.M1_2'"},
        ErrCase{"layerDefinitions(\n techLayers(\n ( M1 ( ) )", 
                "tech file parse error at line 3: expected number in techLayers number, got OpenParen"},
        ErrCase{"physicalRules(", "tech file parse error at line 0: unexpected end of file in physicalRules"}));

TEST(Build, ViasPurposesFunctionsAndUnresolvedNames) {
    // viaLayers entries are lower, via, upper. streamLayers entries pair a name, optionally with a
    // purpose, with a stream number and datatype. Mx and Vx are never declared, so every entry
    // naming them is dropped rather than refused.
    const Technology t = load(kM1M2V1 + R"(
layerRules(
 viaLayers( ( M1 V1 M2 ) ( M1 Vx M2 ) ( Mx V1 M2 ) )
 streamLayers(
  ( ("M1" "drawing") 31 0 t )
  ( ("M1" "pin") 31 1 t )
  ( ("Mx" "pin") 31 1 t )
  ( M2 32 0 t )
 )
 layerFunctions( ( V1 "cut" ) ( M1 "metal" 1 ) ( M1 "poly" ) ( Mx "metal" ) )
)
electricalRules( characterizationRules(
  ( contactRes "V1" 5.0 )
  ( sheetRes "M1" 0.08 )
  ( sheetRes "M1" 0.09 )
  ( areaCap "M1" 6e-05 )
  ( currentDensity "M2" 1.0 )
  ( sheetRes "Mx" 1.0 )
) ))");
    const LayerId m1{31, 0}, m2{32, 0}, v1{50, 0};
    ASSERT_NE(t.get_layer_def(v1), nullptr);
    // Only the via triplet whose three names are all declared survives, and V1's kind is that via,
    // not its "cut" function.
    EXPECT_EQ(t.get_layer_def(v1)->kind, tech::LayerKind::make_via(m1, m2));
    // M1 keeps its first function record, metal, rather than the later poly. M2 has no function
    // record and so no kind.
    EXPECT_EQ(t.get_layer_def(m1)->kind, tech::LayerKind::make_function("metal"));
    EXPECT_FALSE(t.get_layer_def(m2)->kind.has_value());
    EXPECT_EQ(t.get_layer_def(m1)->purpose, "pin");  // the last record wins
    // A bare name gives the drawing purpose. V1 has no streamLayers record and so no purpose.
    EXPECT_EQ(t.get_layer_def(m2)->purpose, "drawing");
    EXPECT_FALSE(t.get_layer_def(v1)->purpose.has_value());
    EXPECT_EQ(t.iter_vias(), (std::vector<tech::ViaLayer>{{31, 50, 32}}));

    // The parameters are sorted by layer, kind and value so the check does not depend on the order
    // the technology yields them in.
    std::vector<std::tuple<std::uint16_t, tech::ElectricalParamKind, double>> params;
    for (const auto& p : t.iter_electrical_params()) params.emplace_back(p.layer.layer, p.kind, p.value);
    std::sort(params.begin(), params.end());
    using K = tech::ElectricalParamKind;
    // Both M1 sheet resistances are kept, while areaCap, currentDensity and the Mx entry do not
    // appear.
    EXPECT_EQ(params, (std::vector<std::tuple<std::uint16_t, K, double>>{
                          {31, K::SheetResistance, 0.08}, {31, K::SheetResistance, 0.09}, {50, K::ContactResistance, 5.0}}));
}

}  // namespace
}  // namespace qel::io::techfile
