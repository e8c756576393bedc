// load_technology from text: constraint groups (the foundry group read, every
// other constraint counted as skipped), OA controls, user units and database
// units, layer numbers from techLayers / streamLayers / a layer map, errors
// that name file, line and column, and the summary kept with the technology.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <map>
#include <stdexcept>

#include "io/techfile/layer_map.hpp"
#include "io/techfile/loader_parser.hpp"
#include "io/techfile/reader.hpp"
#include "io/techfile/technology_loader.hpp"
#include "io/techfile/text_position.hpp"
#include "io/techfile/tokenizer.hpp"

namespace qel::io::techfile {
namespace {

using ids::LayerId;
using tech::Technology;

// Every load here names its text t.tf and its map t.map, the names the expected messages quote.
std::expected<Technology, IoError> try_load(std::string_view text, LoadOptions options = {},
                                            std::optional<std::string_view> map = std::nullopt) {
    return load_technology_text(text, "t.tf", map, "t.map", options);
}

// On failure it reports the loader's message and returns an empty Technology, so the test goes on
// to its own checks, which then fail.
Technology load(std::string_view text, LoadOptions options = {}, std::optional<std::string_view> map = std::nullopt) {
    auto r = try_load(text, options, map);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? std::move(*r) : Technology{};
}

// Returns the message, or an empty string when the load succeeded against expectation.
std::string load_error(std::string_view text, LoadOptions options = {},
                       std::optional<std::string_view> map = std::nullopt) {
    auto r = try_load(text, options, map);
    EXPECT_FALSE(r.has_value()) << text;
    return r ? "" : r.error().message();
}

std::string foundry(std::string_view spacings, std::string_view ordered = "") {
    return fmt::format("constraintGroups(\n ( \"foundry\" nil\n  spacings(\n{}\n  ) ;spacings\n"
                       "  orderedSpacings(\n{}\n  )\n ) ;foundry\n) ;constraintGroups\n",
                       spacings, ordered);
}

// Three layers numbered 31, 32 and 50, which the tests expect with datatype 0.
const std::string kLayers = "layerDefinitions(\n techLayers(\n  ( M1 31 ) ( M2 32 ) ( V1 50 )\n ) ;techLayers\n)\n";

// Throws when absent; gtest turns the exception into a failure of the running test.
const rules::DRCRule& rule_named(const Technology& t, std::string_view name) {
    for (const auto& e : t.rules())
        if (e.rule.name == name) return e.rule;
    throw std::runtime_error("no rule " + std::string(name));
}

// In the technology's rule order, which the tests expect to follow the order of the file.
std::vector<std::string> rule_names(const Technology& t) {
    std::vector<std::string> out;
    for (const auto& e : t.rules()) out.push_back(e.rule.name);
    return out;
}

// ---- positions ----------------------------------------------------------------

TEST(TextPosition, LinesAndColumnsCountCharacters) {
    // Byte offsets: a 0, b 1, line feed 2, tab 3, µ 4 and 5, x 6, final line feed 7.
    const std::string text = "ab\n\tµx\n";
    EXPECT_EQ(position_of(text, 0).line, 1u);
    EXPECT_EQ(position_of(text, 1).column, 2u);
    EXPECT_EQ(position_of(text, 3).line, 2u);
    EXPECT_EQ(position_of(text, 3).column, 1u);
    // The tab and the two-byte µ are one column each: 'x' is the third.
    EXPECT_EQ(position_of(text, 6).column, 3u);
    // Past the end: just after the last character (the final line feed).
    EXPECT_EQ(position_of(text, 99).line, 3u);
    EXPECT_EQ(position_of(text, 99).column, 1u);
}

TEST(TokenOffsets, EachTokenAndTheFailingCharacter) {
    TokenOffsets offsets;
    // Starts are byte offsets: ( at 0, a at 2, the quoted string at its opening quote 4, ) at 10,
    // and 12 at 17 after the line feed; the comment from ';' gets no start of its own.
    auto tokens = tokenize("( a \"b c\" ) ; x\n 12", {}, &offsets);
    ASSERT_TRUE(tokens.has_value());
    EXPECT_EQ(offsets.starts, (std::vector<std::uint32_t>{0, 2, 4, 10, 17}));

    TokenOffsets failed;
    ASSERT_FALSE(tokenize("( a\n  ]", {}, &failed).has_value());
    // The offset of ']' itself: ( 0, space 1, a 2, line feed 3, two spaces, ] at 6.
    EXPECT_EQ(failed.error, 6u);
}

// ---- layer maps ---------------------------------------------------------------

TEST(LayerMap, LinesCommentsAndDrawingEntries) {
    // Comment lines, blank lines, leading blanks, tabs, a trailing comment and a CR are accepted;
    // only the three data lines become entries.
    auto map = parse_layer_map("# name purpose layer datatype\nmetal1 drawing 11 0\n\n  metal1\tpin 11 251 # pins\r\n"
                               "via1 drawing 12 3 \n");
    ASSERT_TRUE(map.has_value()) << map.error().message;
    ASSERT_EQ(map->size(), 3u);
    // The last field is the entry's line, 4 for the pin line, since the comment and blank lines
    // still count.
    EXPECT_EQ((*map)[1], (LayerMapEntry{"metal1", "pin", 11, 251, 4}));
    // Only purpose drawing is kept, in file order: metal1 then via1.
    const auto drawing = drawing_entries(*map);
    ASSERT_EQ(drawing.size(), 2u);
    EXPECT_EQ(drawing[1]->name, "via1");
    EXPECT_EQ(drawing[1]->datatype, 3u);
}

TEST(LayerMap, Errors) {
    struct Case {
        const char* text;
        const char* message;
        std::uint64_t line, column;
    };
    const Case cases[] = {
        {"m1 drawing 11\n", "expected 4 fields (name purpose layer datatype), got 3", 1, 1},
        {"ok drawing 1 0\nm1 drawing 11 0 x\n", "expected 4 fields (name purpose layer datatype), got 5", 2, 17},
        {"m1 drawing 70000 0\n", "layer \"70000\" of \"m1\" is not a whole number in 0..65535", 1, 12},
        {"m1 drawing 1 -1\n", "datatype \"-1\" of \"m1\" is not a whole number in 0..65535", 1, 14},
        {"m1 drawing 1.5 0\n", "layer \"1.5\" of \"m1\" is not a whole number in 0..65535", 1, 12},
        {"m1 drawing 1 0\n# again\nm1 drawing 2 0\n", "second line for \"m1\" \"drawing\" (the first is line 1)", 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = parse_layer_map(c.text);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(r.error().at.line, c.line);
        EXPECT_EQ(r.error().at.column, c.column);
    }
}

// ---- constraint groups --------------------------------------------------------

TEST(ConstraintGroups, FoundrySpacingsAndOrderedSpacingsBecomeRules) {
    // Kinds and layers may be quoted or bare (minNotch M2), a trailing comment after an entry (;
    // M2.S.1) names its rule, and both sections feed one list of rules.
    const Technology t = load(kLayers + foundry(R"(
   ( minWidth "M1" 0.1 )
   ( minSpacing "M1" 0.12 )
   ( minSpacing "M1" "M2" 0.05 )
   ( minArea "M1" 0.02 )
   ( minNotch M2 0.2 )
   ( minWidth "M1" 0.15 )
   ( minSpacing "M2" 0.3 ) ; M2.S.1)",
                                               R"(
   ( minEnclosure "M1" "V1" 0.005 )
   ( minExtensionDistance "M1" "V1" 0.01 ))"));
    // Names are kind.layer or kind.layer.other; a repeat of a name gets _2, as the second
    // minWidth.M1 does.
    EXPECT_EQ(rule_names(t), (std::vector<std::string>{"minWidth.M1", "minSpacing.M1", "minSpacing.M1.M2",
                                                       "minArea.M1", "minNotch.M2", "minWidth.M1_2", "M2.S.1",
                                                       "minEnclosure.M1.V1", "minEnclosure.M1.V1_2"}));
    const LayerId m1{31, 0}, m2{32, 0}, v1{50, 0};
    // At the default 1 µm user unit and 1000 DBU per µm, 0.1 µm is 100 DBU.
    EXPECT_EQ(rule_named(t, "minWidth.M1").kind, rules::RuleKind::min_width(100));
    EXPECT_EQ(rule_named(t, "minSpacing.M1").scope, rules::RuleScope::intra_layer(m1));
    EXPECT_EQ(rule_named(t, "minSpacing.M1.M2").scope, rules::RuleScope::inter_layer(m1, m2));
    // Areas scale by the square: 0.02 µm² × 1000² = 20000 DBU².
    EXPECT_EQ(rule_named(t, "minArea.M1").kind, rules::RuleKind::min_area(20000));
    EXPECT_EQ(rule_named(t, "minNotch.M2").kind, rules::RuleKind::min_notch(200));
    EXPECT_EQ(rule_named(t, "minEnclosure.M1.V1").kind, rules::RuleKind::min_enclosure(5));
    // An extension distance is an enclosure, named by its kind like the classic rules.
    EXPECT_EQ(rule_named(t, "minEnclosure.M1.V1_2").kind, rules::RuleKind::min_enclosure(10));
    EXPECT_EQ(rule_named(t, "minEnclosure.M1.V1_2").scope, rules::RuleScope::inter_layer(m1, v1));
    // Two rules on the same layers answer with 10 and 150, each both the later and the larger of
    // its pair.
    EXPECT_EQ(t.min_enclosure(m1, v1), 10u);
    EXPECT_EQ(t.min_width(m1), 150u);
    EXPECT_EQ(t.rule_reading(), tech::RuleReading::Foundry);

    const tech::LoadSummary* s = t.load_summary();
    ASSERT_NE(s, nullptr);
    // read counts entries per kind, keeping one-layer and two-layer minSpacing apart; techLayers
    // counts its three layers.
    EXPECT_EQ(s->read.count("minWidth"), 2u);
    EXPECT_EQ(s->read.count("minSpacing"), 2u);
    EXPECT_EQ(s->read.count("minSpacing (two layers)"), 1u);
    EXPECT_EQ(s->read.count("minExtensionDistance"), 1u);
    EXPECT_EQ(s->read.count("techLayers"), 3u);
    EXPECT_TRUE(s->skipped.empty());
    // With nothing skipped and no notes, the warning is empty.
    EXPECT_EQ(s->warning_text("t.tf"), "");
}

// Everything that is not a simple foundry constraint of a kind the checks
// hold is counted by kind, never dropped silently and never an error.
TEST(ConstraintGroups, EverythingElseIsCountedAsSkipped) {
    // The second group uses a bare foundry name, read like the quoted one; each entry of the other
    // group is counted under that group's name.
    const std::string text = kLayers + R"(
constraintGroups(
 ( "LEFDefaultRouteSpec" nil "LEFDefaultRouteSpec"
    interconnect( ( validLayers ( M1 M2 ) ) ( validVias ( V1 ) ) )
    routingGrids( ( horizontalPitch "M1" 0.2 ) )
    ( minWidth M1 0.1 )
 )
 ( foundry
    spacingTables(
     ( minSpacing "M1" (( "width" nil nil ) 0.1 ) ( 0.0 0.1 0.5 0.2 ) )
    )
    spacings(
     ( minSameNetSpacing "M1" 0.1 )
     ( minSameNetSpacing "M2" 0.1 )
     ( minSpacing "M1" 'sameNet 0.3 )
     ( minWidth "M1" "M2" 0.1 )
     ( maxWidth "M1" 2.0 )
     ( minWidth "M2" 0.1 )
     ( "x" 1 )
    )
    orderedSpacings( ( minEnclosure "M1" 0.1 ) ( minEnclosure "M1" "V1" ( 0.1 0.2 ) ) )
 ) ;foundry
) ;constraintGroups
)";
    const Technology t = load(text);
    // Only minWidth M2 is read: every other foundry entry has a table, parameters, two layers, one
    // layer too few or a kind the checks do not hold, and the M1 minWidth sits in the other group.
    EXPECT_EQ(rule_names(t), (std::vector<std::string>{"minWidth.M2"}));
    const tech::LoadSummary* s = t.load_summary();
    ASSERT_NE(s, nullptr);
    // Entries come back in the order the file first shows each kind; their counts sum to the 13 in
    // the warning.
    const std::vector<std::pair<std::string, std::size_t>> expected = {
        {"constraint group LEFDefaultRouteSpec", 4},
        {"spacingTables minSpacing", 1},
        {"minSameNetSpacing", 2},
        {"minSpacing (table or parameters)", 1},
        {"minWidth (2 layers)", 1},
        {"maxWidth", 1},
        {"(unnamed constraint)", 1},
        {"minEnclosure (1 layers)", 1},
        {"minEnclosure (table or parameters)", 1},
    };
    EXPECT_EQ(s->skipped.entries(), expected);
    // The warning names the file, the total, and each kind with xN.
    EXPECT_EQ(s->warning_text("t.tf"),
              "load_technology(t.tf): skipped 13 entries it does not read: constraint group LEFDefaultRouteSpec x4, "
              "spacingTables minSpacing x1, minSameNetSpacing x2, minSpacing (table or parameters) x1, minWidth (2 "
              "layers) x1, maxWidth x1, (unnamed constraint) x1, minEnclosure (1 layers) x1, minEnclosure (table or "
              "parameters) x1.");
}

// The classic rule sections are read the same tolerant way, and the names
// continue one counter across sections.
TEST(ConstraintGroups, ClassicRuleSectionsShareTheReadingAndTheNames) {
    // The classic minWidth comes first and keeps the plain name; the foundry one, in a later
    // section, continues the counter as _2.
    const Technology t = load(kLayers + "physicalRules( spacingRules( ( minWidth \"M1\" 0.1 ) ( minDensity \"M1\" 20 ) ) )\n" +
                              foundry("( minWidth \"M1\" 0.2 )"));
    EXPECT_EQ(rule_names(t), (std::vector<std::string>{"minWidth.M1", "minWidth.M1_2"}));
    EXPECT_EQ(t.load_summary()->skipped.count("minDensity"), 1u);
}

// ---- units ------------------------------------------------------------------

TEST(Units, UserUnitAndDatabaseUnitScaleRulesAndGrid) {
    // Grid 0.5 and rule values 3 and 4 in user units; each case below scales them.
    const std::string text = "controls( mfgGridResolution( ( 0.5 ) ) )\n" + kLayers +
                             foundry("( minWidth \"M1\" 3 ) ( minArea \"M1\" 4 )");
    struct Case {
        LoadOptions options;
        std::uint32_t dbu, grid, width;
        std::uint64_t area;
    };
    // Last row: 0.2 µm per user unit at 2000 DBU per µm gives grid 0.5 × 0.2 × 2000 = 200, width 3
    // × 0.2 × 2000 = 1200, and area 4 × 0.2² × 2000² = 640000.
    const Case cases[] = {
        {{}, 1000, 500, 3000, 4000000},
        {{0.2, std::nullopt}, 1000, 100, 600, 160000},   // lambda = 0.2 µm
        {{1.0, 2000u}, 2000, 1000, 6000, 16000000},
        {{0.2, 2000u}, 2000, 200, 1200, 640000},
    };
    for (const auto& c : cases) {
        // Labels each case with a number unique to it, e.g. 1000 × 10 + 3000 = 13000 for the
        // first.
        SCOPED_TRACE(c.dbu * 10 + c.width);
        const Technology t = load(text, c.options);
        EXPECT_EQ(t.dbu_per_um(), c.dbu);
        EXPECT_EQ(t.drc_grid_dbu(), c.grid);
        EXPECT_EQ(rule_named(t, "minWidth.M1").kind, rules::RuleKind::min_width(c.width));
        EXPECT_EQ(rule_named(t, "minArea.M1").kind, rules::RuleKind::min_area(c.area));
    }
}

TEST(Units, DatabaseUnitFromViewTypeUnitsUnlessGiven) {
    // Only the maskLayout entry sets the database unit; the schematic entry leaves it at 2000.
    const std::string text = R"(controls(
  viewTypeUnits(
    ( maskLayout "micron" 2000 )
    ( schematic "inch" 160 )
  )
  techParams( ( mfgGrid 0.0005 ) ( technology "x" ) )
)
)" + kLayers + foundry("( minWidth \"M1\" 0.0125 )");
    const Technology t = load(text);
    EXPECT_EQ(t.dbu_per_um(), 2000u);
    EXPECT_EQ(t.drc_grid_dbu(), 1u);  // techParams mfgGrid alone gives the grid
    // 0.0125 µm × 2000 = 25 DBU.
    EXPECT_EQ(rule_named(t, "minWidth.M1").kind, rules::RuleKind::min_width(25));
    EXPECT_EQ(t.load_summary()->read.count("viewTypeUnits maskLayout"), 1u);

    // An explicit database unit wins; at 1000 the half-DBU values fail, naming the rule and the place.
    const Technology finer = load(text, {1.0, 4000u});  // 0.0005 µm = 2 DBU, 0.0125 µm = 50 DBU
    EXPECT_EQ(finer.drc_grid_dbu(), 2u);
    EXPECT_EQ(rule_named(finer, "minWidth.M1").kind, rules::RuleKind::min_width(50));
    EXPECT_EQ(load_error(text, {1.0, 1000u}),
              "invalid tech file entry: t.tf:6:25: techParams mfgGrid: length 0.0005 µm does not convert to a whole "
              "number of DBU (got 0.5000, expected integer)");
}

TEST(Units, Errors) {
    struct Case {
        std::string text;
        LoadOptions options;
        std::string message;
    };
    // Messages show only the options that differ from the defaults, × 0.3 for the user unit and at
    // 2000 DBU per µm for the database unit: 0.001 × 0.3 × 2000 = 0.6 DBU and 0.0000001 µm² ×
    // 2000² = 0.4 DBU². Option errors carry no location, and the two grids are compared in DBU, 1
    // against 5 at 1000 per µm.
    const Case cases[] = {
        {kLayers + foundry("( minWidth \"M1\" 0.0125 )"), {},
         "invalid tech file entry: t.tf:9:17: rule minWidth.M1: length 0.0125 µm does not convert to a whole "
         "number of DBU (got 12.5000, expected integer)"},
        {kLayers + foundry("( minWidth \"M1\" 0.001 )"), {0.3, 2000u},
         "invalid tech file entry: t.tf:9:17: rule minWidth.M1: length 0.001 × 0.3 µm does not convert to a whole "
         "number of DBU at 2000 DBU per µm (got 0.6000, expected integer)"},
        {kLayers + foundry("( minArea \"M1\" 0.0000001 )"), {1.0, 2000u},
         "invalid tech file entry: t.tf:9:16: rule minArea.M1: area 0.0000001 µm² does not convert to a whole "
         "number of DBU² at 2000 DBU per µm (got 0.4000, expected integer)"},
        {kLayers + foundry("( minWidth \"M1\" -0.1 )"), {},
         "invalid tech file entry: t.tf:9:17: rule minWidth.M1: value -0.1 µm is outside "
         "0..4294967295 DBU"},
        {"controls( viewTypeUnits( ( maskLayout \"micron\" 0.5 ) ) )\n", {},
         "invalid tech file entry: t.tf:1:48: viewTypeUnits maskLayout dbuperuu 0.5 is not a whole number in "
         "1..4294967295"},
        {"controls( techParams( ( mfgGrid 0.005 ) ) mfgGridResolution( ( 0.001 ) ) )\n", {},
         "invalid tech file entry: t.tf:1:64: mfgGridResolution (0.001 = 1 DBU) does not match techParams mfgGrid "
         "(0.005 = 5 DBU)"},
        {kLayers, {0.0, std::nullopt}, "invalid tech file entry: user_unit_um must be a positive number of micrometres, got 0"},
        {kLayers, {1.0, 0u}, "invalid tech file entry: dbu_per_um must be at least 1, got 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(load_error(c.text, c.options), c.message);
    }
}

// ---- layer numbers ------------------------------------------------------------

TEST(LayerNumbers, StreamLayersThenTheLayerMap) {
    // Metal1 carries the abbreviation M1; the streamLayers records are translated (t) or not
    // (nil), and Via1's record has no purpose pair.
    const std::string text = R"(layerDefinitions( techLayers(
  ( Metal1 10 M1 ) ( Metal2 11 M2 ) ( Via1 12 ) ( Poly 13 )
) )
layerRules( streamLayers(
  ( ("Metal1" "drawing") 49 0 t )
  ( ("Metal2" "drawing") 51 2 t )
  ( ("Metal2" "pin") 51 5 t )
  ( ("Poly" "drawing") 77 0 nil )
  ( Via1 0 0 nil )
) )
)" + foundry("( minWidth \"Metal1\" 0.1 ) ( minWidth \"Metal2\" 0.1 ) ( minWidth \"Via1\" 0.1 ) ( minWidth \"Poly\" 0.1 )");
    // Translated drawing records number their layers; others keep the techLayers number.
    const Technology plain = load(text);
    // M1 finds Metal1 by its abbreviation.
    EXPECT_EQ(plain.layer_id("M1"), (LayerId{49, 0}));
    EXPECT_EQ(plain.layer_id("Metal2"), (LayerId{51, 2}));
    EXPECT_EQ(plain.layer_id("Via1"), (LayerId{12, 0}));
    // Poly's record is nil, so 77 goes unused.
    EXPECT_EQ(plain.layer_id("Poly"), (LayerId{13, 0}));
    // Rules follow the stream number, not the techLayers one.
    EXPECT_EQ(rule_named(plain, "minWidth.Metal2").scope, rules::RuleScope::intra_layer(LayerId{51, 2}));
    EXPECT_TRUE(plain.load_summary()->notes.empty());

    // The map wins where it differs, says so, and adds the layers the file lacks.
    const Technology mapped = load(text, {}, "Metal1 drawing 49 0\nMetal2 drawing 61 0\nVia1 drawing 50 0\n"
                                             "Via1 pin 50 3\nMetal9 drawing 90 0\nPolyAlias drawing 13 0\n");
    // Metal1's map line matches its number and goes unreported; Via1 pin is not a drawing line.
    EXPECT_EQ(mapped.layer_id("Metal1"), (LayerId{49, 0}));
    EXPECT_EQ(mapped.layer_id("Metal2"), (LayerId{61, 0}));
    EXPECT_EQ(mapped.layer_id("Via1"), (LayerId{50, 0}));
    EXPECT_EQ(mapped.layer_id("Metal9"), (LayerId{90, 0}));
    EXPECT_EQ(mapped.get_layer_def(LayerId{90, 0})->purpose, "drawing");
    // A map name for a layer the file defines does not rename it.
    EXPECT_EQ(mapped.get_layer_def(LayerId{13, 0})->def.name, "Poly");
    // Five layers: the four of the file plus Metal9; PolyAlias shares Poly's number and adds none.
    EXPECT_EQ(mapped.layer_count(), 5u);
    EXPECT_EQ(rule_named(mapped, "minWidth.Metal2").scope, rules::RuleScope::intra_layer(LayerId{61, 0}));
    const tech::LoadSummary* s = mapped.load_summary();
    ASSERT_EQ(s->notes.size(), 1u);
    EXPECT_EQ(s->notes[0], "the layer map renumbers 2 layer(s) of the file: Metal2 51/2 -> 61/0, Via1 12/0 -> 50/0");
    // Five drawing lines; the pin line is not counted.
    EXPECT_EQ(s->read.count("layer map drawing lines"), 5u);
    EXPECT_EQ(s->read.count("layers from the layer map"), 1u);
    // Notes also make up the warning, with no skipped part when nothing was skipped.
    EXPECT_EQ(s->warning_text("t.tf"),
              "load_technology(t.tf): the layer map renumbers 2 layer(s) of the file: Metal2 51/2 -> 61/0, Via1 "
              "12/0 -> 50/0.");
}

TEST(LayerNumbers, AFileWithoutLayersTakesThemFromTheMap) {
    const std::string text = foundry("( minWidth \"metal1\" 0.065 )", "( minEnclosure \"metal1\" \"via1\" 0.0 )");
    EXPECT_EQ(load_error(text),
              "invalid tech file entry: t.tf:4:12: unknown layer 'metal1' referenced in rule (the file defines no "
              "layers: give its stream layer map as layer_map)");
    // 0.065 µm × 2000 = 130 DBU; metal1 pin adds no layer, so there are two layers.
    const Technology t = load(text, {1.0, 2000u}, "metal1 drawing 11 0\nvia1 drawing 12 0\nmetal1 pin 11 2\n");
    EXPECT_EQ(t.layer_count(), 2u);
    EXPECT_EQ(t.get_layer_def(LayerId{11, 0})->def.name, "metal1");
    EXPECT_EQ(rule_named(t, "minWidth.metal1").kind, rules::RuleKind::min_width(130));
    EXPECT_EQ(rule_named(t, "minEnclosure.metal1.via1").scope,
              rules::RuleScope::inter_layer(LayerId{11, 0}, LayerId{12, 0}));

    // Map errors are parse errors located in t.map, with their line repeated.
    EXPECT_EQ(load_error(text, {}, "metal1 drawing 11\n"),
              "tech file parse error at line 1: t.map:1:1: layer map: expected 4 fields (name purpose layer "
              "datatype), got 3");
}

// ---- syntax errors ------------------------------------------------------------

TEST(Errors, SyntaxErrorsNameFileLineAndColumn) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"layerDefinitions(\n techLayers(\n  ( M1 \"x\" )\n ))\n",
         "tech file parse error at line 3: t.tf:3:8: expected number in techLayers number, got Text(\"x\")"},
        {"layerDefinitions(\n techLayers(\n  ( M1 70000 )\n ))\n",
         "tech file parse error at line 3: t.tf:3:8: techLayers number 70000 of \"M1\" is outside 0..65535"},
        {"controls(\n  viewTypeUnits( ( maskLayout \"micron\" ) )\n)\n",
         "tech file parse error at line 2: t.tf:2:40: expected number in viewTypeUnits dbuperuu, got CloseParen { "
         "comment: None }"},
        {kLayers + "constraintGroups(\n ( \"foundry\" nil\n  spacings(\n   ( minWidth \"M1\" 0.1 )\n",
         "tech file parse error at line 10: t.tf:10:1: unexpected end of file in spacings"},
        {kLayers + "constraintGroups(\n ( foundry\n  spacings(\n   ( minWidth \"M1\" (0.1 )\n  )\n )\n)\n",
         "tech file parse error at line 13: t.tf:13:1: unexpected end of file in constraintGroups"},
        {"constraintGroups( ( 12 ) )", "tech file parse error at line 1: t.tf:1:21: expected name (word or quoted "
                                       "string) in constraint group name, got Integer(12)"},
        {"layerRules(\n  ]\n)", "tech file parse error at line 2: t.tf:2:3: unexpected character ']'"},
        {"junk\n", "tech file parse error at line 2: t.tf:2:1: unexpected end of file in junk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(load_error(c.text), c.message);
    }
}

// ---- the technology and its summary ------------------------------------------

TEST(Summary, KeptByCopiesAndAbsentForClassicLoads) {
    // Copies share one summary: the pointers compare equal.
    const Technology t = load(kLayers + foundry("( minWidth \"M1\" 0.1 ) ( maxWidth \"M1\" 1 )"));
    const Technology copy = t;
    ASSERT_NE(copy.load_summary(), nullptr);
    EXPECT_EQ(copy.load_summary(), t.load_summary());
    EXPECT_EQ(copy.load_summary()->skipped.count("maxWidth"), 1u);
    // TechFileReader builds the same type but keeps no summary and reads rules the classic way.
    auto classic = TechFileReader::parse_str(kLayers);
    ASSERT_TRUE(classic.has_value());
    EXPECT_EQ(classic->load_summary(), nullptr);
    EXPECT_EQ(classic->rule_reading(), tech::RuleReading::Classic);
}

TEST(Summary, InterruptStopsTheLoad) {
    std::string text = kLayers;
    for (int i = 0; i < 20000; ++i) text += "( minWidth \"M1\" 0.1 )\n";
    int asked = 0;
    // The callback counts its calls through the void pointer and asks to stop on the first.
    const Interrupt stop([](void* n) { return ++*static_cast<int*>(n) >= 1; }, &asked);
    // No map is given; asked shows afterwards that the callback ran at least once.
    auto r = load_technology_text(text, "t.tf", std::nullopt, "", {}, stop);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "tech file parse error at line 0: interrupted");
    EXPECT_GE(asked, 1);
}

}  // namespace
}  // namespace qel::io::techfile
