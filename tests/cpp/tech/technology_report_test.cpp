/*
 * Checks the text that Technology::report, Technology::summary and format_rules_table produce by
 * comparing it with literal expected strings. A shared demo() fixture adds layers, a via kind,
 * electrical parameters and rules out of order, so the expected text fixes the report's sorting,
 * grouping, counts and column widths. Coloured output is checked by stripping its SGR sequences
 * and comparing the rest with the plain report, then finding a few decorated lines. Further cases
 * cover an empty technology, the units header arithmetic, name escaping, column widening and
 * fallbacks, and the boxed rules table with multi-byte and wide text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tech/technology.hpp"
#include "tech/technology_report.hpp"

using qel::rules::DRCRule;
using qel::rules::RuleKind;
using qel::rules::RuleScope;
using qel::rules::Severity;
using qel::ids::LayerId;
using namespace qel::tech;

namespace {

// Every layer shares one fixed colour and only the style name varies; none of the expected report
// text shows the colour.
LayerStyle style(const char* name) { return LayerStyle::from_rgb(10, 20, 30, true, FillStyle::Solid, name); }

// ASSERT_TRUE in a void helper returns only from this helper on failure, so demo() carries on
// building the rest of the fixture.
void add(Technology& t, DRCRule r) { ASSERT_TRUE(t.add_rule(std::move(r)).has_value()); }

// Three layers (one of them a via), two electrical parameters and six rules,
// one of them disabled; added out of order so that the report's sorting is
// what orders them.
Technology demo() {
    Technology t;
    t.set_name("demo");
    // With the default 1000 DBU per µm, a grid of 5 DBU gives the header's "drcGrid: 5 DBU (0.0050
    // µm)", since 5 / 1000 = 0.005.
    t.set_drc_grid_dbu(5);
    t.add_layer_def({31, 0}, "M1", style("M1"));
    t.add_layer_def({32, 0}, "M2", style("M2"));
    // Layers are defined in number order 31, 32, 40, which is also the row order of the layers
    // table.
    t.add_layer_def({40, 0}, "V1", style("V1"));
    // M2 gets neither an abbreviation nor a kind, so its row leaves the Abbrev and Kind cells
    // blank.
    t.set_layer_abbrev({31, 0}, "m1");
    t.set_layer_abbrev({40, 0}, "v1");
    t.set_layer_kind({31, 0}, LayerKind::make_function("metal"));
    // The via kind on V1 gives the single via-stacks row (Bottom M1, Cut V1, Top M2); with M1's
    // function it makes the "2 layer kinds" count.
    t.set_layer_kind({40, 0}, LayerKind::make_via({31, 0}, {32, 0}));
    // V1's parameter is added before M1's, yet the report lists M1 first, following layer
    // definition order.
    t.add_electrical_param({40, 0}, ElectricalParamKind::ContactResistance, 5.0);
    t.add_electrical_param({31, 0}, ElectricalParamKind::SheetResistance, 0.08);
    add(t, DRCRule::min_width("minWidth.M1", {31, 0}, 100));
    add(t, DRCRule::min_spacing_inter("minSpacing.M1.M2", {31, 0}, {32, 0}, 70));
    add(t, DRCRule::min_spacing_intra("minSpacing.M1", {31, 0}, 140));
    // Built directly rather than through a factory so that it can carry Warning severity, shown as
    // "W" in the Sev column.
    add(t, DRCRule{"area.M2", RuleKind::min_area(4000), RuleScope::intra_layer({32, 0}), Severity::Warning});
    // Disabled at the end of demo(), so six rules are added but the header counts 5 active and
    // "off" appears in no group.
    add(t, DRCRule::min_width("off", {32, 0}, 1));
    add(t, DRCRule::min_enclosure("minEnclosure.M1.V1", {31, 0}, {40, 0}, 20));
    EXPECT_TRUE(t.disable_rule("off").has_value());
    return t;
}

TEST(TechnologyReport, PlainFullReport) {
    // Rule groups appear in alphabetical order of kind name, and within a group by rule name, so
    // "minSpacing.M1" precedes "minSpacing.M1.M2". Intra-layer rules show "—" in the Other column,
    // and values are right-aligned with their units.
    const std::string expected =
        "\n"
        "Technology(\"demo\")  [1 DBU = 1 nm | drcGrid: 5 DBU (0.0050 µm)]\n"
        "     3  layers                    → .layers\n"
        "     1  via stacks                → iter_vias()\n"
        "     2  layer kinds               → .layers[n].kind\n"
        "     5  active DRC rules          → .active_rules\n"
        "     2  electrical params         → iter_electrical_params()\n"
        "\n"
        "tech.layers  (3)\n"
        "────────────────────────────────────────────────────────────────────────────────\n"
        "    ID  Name  Abbrev  Kind\n"
        "  ────  ────  ────────────  ──────────────\n"
        "    31  M1    m1            metal\n"
        "    32  M2                  \n"
        "    40  V1    v1            via\n"
        "\n"
        "tech.via_layers  (1)\n"
        "────────────────────────────────────────────────────────────────────────────────\n"
        "  Bottom          Cut             Top\n"
        "  ──────────────  ──────────────  ──────────────\n"
        "  M1              V1              M2\n"
        "\n"
        "tech.active_rules  (5)\n"
        "────────────────────────────────────────────────────────────────────────────────\n"
        "\n"
        "  MinArea  (1)\n"
        "  Rule name                            Layer         Other         Value  Sev\n"
        "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
        "  area.M2                                 M2             —     4000 DBU²  W\n"
        "\n"
        "  MinEnclosure  (1)\n"
        "  Rule name                            Layer         Other         Value  Sev\n"
        "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
        "  minEnclosure.M1.V1                      M1            V1        20 DBU  E\n"
        "\n"
        "  MinSpacing  (2)\n"
        "  Rule name                            Layer         Other         Value  Sev\n"
        "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
        "  minSpacing.M1                           M1             —       140 DBU  E\n"
        "  minSpacing.M1.M2                        M1            M2        70 DBU  E\n"
        "\n"
        "  MinWidth  (1)\n"
        "  Rule name                            Layer         Other         Value  Sev\n"
        "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
        "  minWidth.M1                             M1             —       100 DBU  E\n"
        "\n"
        "tech.electrical_parameters  (2)\n"
        "────────────────────────────────────────────────────────────────────────────────\n"
        "  Layer                 Kind            Value\n"
        "  ────────────────────  ──────────────  ────────────\n"
        "  M1                    SheetResistance  0.08\n"
        "  V1                    ContactResistance  5\n"
        "\n"
        "════════════════════════════════════════════════════════════════════════════════"
        ;
    // report(false) is the plain text; the comparison is exact, down to the leading newline and
    // the closing double rule without a newline.
    EXPECT_EQ(demo().report(false), expected);
}

// The text without its ANSI SGR sequences (ESC '[' digits 'm').
std::string without_colour(const std::string& text) {
    // Only sequences beginning ESC '[' are removed; every other byte, including multi-byte UTF-8,
    // is copied unchanged.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            // Moves i onto the sequence's closing 'm', so the loop's increment resumes at the byte
            // after it.
            i = text.find('m', i);
            continue;
        }
        out += text[i];
    }
    return out;
}

// The coloured report is the plain one (checked word for word above) plus
// its decorations: the same text once the colours are taken out, and the
// colours exactly where they belong.
TEST(TechnologyReport, ColouredReportIsThePlainOneDecorated) {
    const std::string coloured = demo().report(true);
    // Equality after stripping means colour adds escape bytes only and leaves all padding and
    // alignment as in the plain report.
    EXPECT_EQ(without_colour(coloured), demo().report(false));
    const char* decorated_lines[] = {
        // the title bold, its units dim
        "\x1b[1mTechnology(\"demo\")\x1b[0m  \x1b[2m[1 DBU = 1 nm | drcGrid: 5 DBU (0.0050 µm)]\x1b[0m\n",
        // pointers to the Python accessors dim
        "     3  layers                    \x1b[2m→ .layers\x1b[0m\n",
        // section titles bold cyan, table headers bold, rule kinds yellow bold
        "\x1b[1m\x1b[36mtech.layers  (3)\x1b[0m\n",
        "\x1b[1m    ID  Name  Abbrev  Kind\x1b[0m\n",
        "\x1b[1m\x1b[36mtech.active_rules  (5)\x1b[0m\n",
        "  \x1b[33m\x1b[1mMinSpacing  (2)\x1b[0m\n",
        "\x1b[1m  Rule name                            Layer         Other         Value  Sev\x1b[0m\n",
        "\x1b[1m\x1b[36mtech.electrical_parameters  (2)\x1b[0m\n",
    };
    // Streaming the line into the failure message names whichever decorated line was not found.
    for (const char* line : decorated_lines) EXPECT_NE(coloured.find(line), std::string::npos) << line;
    // Data rows and rules carry no colour.
    EXPECT_NE(coloured.find("\n  minSpacing.M1                           M1             —       140 DBU  E\n"),
              std::string::npos);
}

TEST(TechnologyReport, Summary) {
    // The summary is the report's header block without the leading newline, the sections or the
    // closing rule, and it ends without a newline.
    EXPECT_EQ(demo().summary(),
              "Technology(\"demo\")  [1 DBU = 1 nm | drcGrid: 5 DBU (0.0050 µm)]\n"
              "     3  layers                    → .layers\n"
              "     1  via stacks                → iter_vias()\n"
              "     2  layer kinds               → .layers[n].kind\n"
              "     5  active DRC rules          → .active_rules\n"
              "     2  electrical params         → iter_electrical_params()");
}

TEST(TechnologyReport, EmptyTechnology) {
    // A default Technology has an empty name, shown as "<unnamed>", and a 1 DBU grid, shown as
    // 0.0010 µm.
    const Technology t;
    EXPECT_EQ(t.report(false),
              "\nTechnology(\"<unnamed>\")  [1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\n\n"
              "════════════════════════════════════════════════════════════════════════════════");
    // In the coloured empty report only the title and units are wrapped; the closing rule stays
    // plain.
    EXPECT_EQ(t.report(true),
              "\n\x1b[1mTechnology(\"<unnamed>\")\x1b[0m  \x1b[2m[1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\x1b[0m\n\n"
              "════════════════════════════════════════════════════════════════════════════════");
    // With no layers the summary still prints the "0 layers" line but omits the via, kind, rule
    // and parameter count lines.
    EXPECT_EQ(t.summary(),
              "Technology(\"<unnamed>\")  [1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\n"
              "     0  layers                    → .layers");
}

TEST(TechnologyReport, UnitsHeader) {
    struct Case {
        uint32_t dbu_per_um, grid;
        const char* header;
    };
    // Nanometres per DBU are 1000 / dbu_per_um, printed in shortest form (2000 gives 0.5, 3 gives
    // 333.3333333333333), and the grid in µm is grid / dbu_per_um to four places (5 / 2000 =
    // 0.0025). A zero dbu_per_um shows inf, and a zero grid over zero shows NaN.
    const Case cases[] = {
        {1000, 5, "[1 DBU = 1 nm | drcGrid: 5 DBU (0.0050 µm)]"},
        {2000, 5, "[1 DBU = 0.5 nm | drcGrid: 5 DBU (0.0025 µm)]"},
        {1, 1, "[1 DBU = 1000 nm | drcGrid: 1 DBU (1.0000 µm)]"},
        {3, 1, "[1 DBU = 333.3333333333333 nm | drcGrid: 1 DBU (0.3333 µm)]"},
        {0, 1, "[1 DBU = inf nm | drcGrid: 1 DBU (inf µm)]"},
        {0, 0, "[1 DBU = inf nm | drcGrid: 0 DBU (NaN µm)]"},
    };
    for (const Case& c : cases) {
        Technology t;
        t.set_dbu_per_um(c.dbu_per_um);
        t.set_drc_grid_dbu(c.grid);
        const std::string summary = t.summary();
        // Only the first line is compared, since the header is all that these settings change.
        EXPECT_EQ(summary.substr(0, summary.find('\n')), std::string("Technology(\"<unnamed>\")  ") + c.header);
    }
}

TEST(TechnologyReport, NameIsQuoted) {
    Technology t;
    t.set_name("a\"b\\c\nd");
    EXPECT_EQ(t.summary().substr(0, 24), "Technology(\"a\\\"b\\\\c\\nd\")");
}

TEST(TechnologyReport, LayerColumnWidthAndFallbacks) {
    Technology t;
    // The 13-character name widens the Name column and its header rule to 13 columns.
    t.add_layer_def({7, 0}, "LongLayerName", style("x"));
    // Only datatype 0 lends a row its abbreviation and kind.
    t.add_layer_def({5, 2}, "P", style("x"));
    // Row order is by number, so layer 5 precedes layer 7 although it was added later, and the ID
    // column shows the number alone.
    t.set_layer_abbrev({5, 2}, "p");
    // A rule on a number without any layer shows "?".
    add(t, DRCRule::min_width("w", {99, 0}, 3));
    const std::string r = t.report(false);
    EXPECT_NE(r.find("    ID  Name           Abbrev  Kind\n"
                     "  ────  ─────────────  ────────────  ──────────────\n"
                     "     5  P                            \n"
                     "     7  LongLayerName                \n"),
              std::string::npos)
        << r;
    // min_width rules default to Error severity, shown as "E", with the value as "3 DBU".
    EXPECT_NE(r.find("  w                                        ?             —         3 DBU  E\n"), std::string::npos)
        << r;
}

TEST(TechnologyReport, AngleAndGridRuleTexts) {
    Technology t;
    t.add_layer_def({1, 0}, "A", style("A"));
    // Angle rules print their value in degrees ("45°") rather than in DBU.
    add(t, DRCRule{"ang", RuleKind::angle(45), RuleScope::intra_layer({1, 0}), Severity::Warning});
    add(t, DRCRule{"grid", RuleKind::grid_alignment(5), RuleScope::intra_layer({1, 0}), Severity::Error});
    const std::string r = t.report(false);
    // Groups by their report names: "GridAlignment" sorts before "MinAngle".
    const size_t grid = r.find("\n  GridAlignment  (1)\n");
    const size_t angle = r.find("\n  MinAngle  (1)\n");
    ASSERT_NE(grid, std::string::npos);
    ASSERT_NE(angle, std::string::npos);
    // The order comes from the report names, not the kinds' factory names, so "GridAlignment"
    // precedes "MinAngle".
    EXPECT_LT(grid, angle);
    EXPECT_NE(r.find("  ang                                      A             —           45°  W\n"), std::string::npos);
    EXPECT_NE(r.find("  grid                                     A             —         5 DBU  E\n"), std::string::npos);
}

TEST(RulesTable, AlignsMultiByteAndWideText) {
    const std::vector<DRCRule> rules = {
        DRCRule::min_width("minWidth.M1", {31, 0}, 100),
        DRCRule{"area.X", RuleKind::min_area(4000), RuleScope::intra_layer({99, 0}), Severity::Warning},
        DRCRule::min_spacing_inter("minSpacing.M1.M2", {31, 0}, {32, 0}, 70),
        DRCRule{"ang", RuleKind::angle(45), RuleScope::intra_layer({40, 0}), Severity::Error},
    };
    // Names are keyed by layer number only, so the datatype does not affect the Layer column.
    const std::unordered_map<uint16_t, std::string> names = {{31, "金属"}, {32, "M2"}, {40, "µV1"}};
    // Rows are sorted by rule name and split by dashed rules; an inter-layer rule shows both names
    // as "金属 / M2", and number 99, which has no name, shows "?". Widths count display columns:
    // each CJK character takes two, so "金属 / M2" fills the Layer column's 9 columns, while "µ"
    // takes one though it is two UTF-8 bytes.
    EXPECT_EQ(format_rules_table(rules, names, false),
              "┌──────────────────┬────────────┬───────────┬───────────┬─────┐\n"
              "│ Rule             ┆ Kind       ┆ Layer     ┆ Value     ┆ Sev │\n"
              "╞══════════════════╪════════════╪═══════════╪═══════════╪═════╡\n"
              "│ ang              ┆ MinAngle   ┆ µV1       ┆ 45°       ┆ E   │\n"
              "├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┤\n"
              "│ area.X           ┆ MinArea    ┆ ?         ┆ 4000 DBU² ┆ W   │\n"
              "├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┤\n"
              "│ minSpacing.M1.M2 ┆ MinSpacing ┆ 金属 / M2 ┆ 70 DBU    ┆ E   │\n"
              "├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┤\n"
              "│ minWidth.M1      ┆ MinWidth   ┆ 金属      ┆ 100 DBU   ┆ E   │\n"
              "└──────────────────┴────────────┴───────────┴───────────┴─────┘");
}

TEST(RulesTable, ColouredHeaderAndEmptyList) {
    const std::vector<DRCRule> none;
    // With no rules the table has only its frame and header row, with no ═ separator, and column
    // widths come from the header labels alone.
    EXPECT_EQ(format_rules_table(none, {}, true),
              "┌──────┬──────┬───────┬───────┬─────┐\n"
              "│ \x1b[1mRule\x1b[0m ┆ \x1b[1mKind\x1b[0m ┆ \x1b[1mLayer\x1b[0m ┆ \x1b[1mValue\x1b[0m ┆ \x1b[1mSev\x1b[0m │\n"
              "└──────┴──────┴───────┴───────┴─────┘");
    const std::vector<DRCRule> one = {DRCRule::min_width("w", {1, 0}, 5)};
    // Padding is measured on visible text, so the bold "Kind" header is padded to the 8 columns of
    // "MinWidth" after its reset code.
    EXPECT_EQ(format_rules_table(one, {{1, "A"}}, true),
              "┌──────┬──────────┬───────┬───────┬─────┐\n"
              "│ \x1b[1mRule\x1b[0m ┆ \x1b[1mKind\x1b[0m     ┆ \x1b[1mLayer\x1b[0m ┆ \x1b[1mValue\x1b[0m ┆ "
              "\x1b[1mSev\x1b[0m │\n"
              "╞══════╪══════════╪═══════╪═══════╪═════╡\n"
              "│ w    ┆ MinWidth ┆ A     ┆ 5 DBU ┆ E   │\n"
              "└──────┴──────────┴───────┴───────┴─────┘");
}

TEST(RulesTable, StableByName) {
    // Equal names keep their given order.
    const std::vector<DRCRule> rules = {DRCRule::min_width("b", {1, 0}, 2), DRCRule::min_width("a", {1, 0}, 1),
                                        DRCRule::min_width("b", {1, 0}, 3)};
    const std::string t = format_rules_table(rules, {}, false);
    // Both "b" rules share a name, so they are told apart by their values, "2 DBU" and "3 DBU".
    const size_t a = t.find("│ a "), b2 = t.find("2 DBU"), b3 = t.find("3 DBU");
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b2);
    EXPECT_LT(b2, b3);
}

}  // namespace
