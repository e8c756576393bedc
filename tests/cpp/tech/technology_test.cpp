/*
 * Checks Technology's layer table and its name, abbreviation and number lookups, its via and
 * electrical-parameter listings, LayerStyle colour packing, FillStyle codes, and the DRC rule
 * store. Each test builds its own Technology from scratch; only the layer constants and the style
 * helper are shared. The rule tests cover duplicate-name rejection, the revision counter that
 * enable and disable bump, copies that do not share state, and the min_width, min_spacing and
 * min_enclosure lookups, which read enabled rules only.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tech/technology.hpp"

using qel::rules::DRCRule;
using qel::ids::LayerId;
using namespace qel::tech;

namespace {

// LayerId is {number, datatype}, as the "L31:0" labels and layers_with_number(31) show.
constexpr LayerId M1{31, 0};
constexpr LayerId M2{32, 0};
constexpr LayerId V1{50, 0};

LayerStyle style(const char* name) { return LayerStyle::from_rgb(255, 0, 0, true, FillStyle::Solid, name); }

TEST(Technology, NewIsEmpty) {
    const Technology t;
    EXPECT_EQ(t.name(), "");
    // A new technology measures 1000 DBU per µm with a 1 DBU DRC grid.
    EXPECT_EQ(t.dbu_per_um(), 1000u);
    EXPECT_EQ(t.drc_grid_dbu(), 1u);
    EXPECT_EQ(t.rule_revision(), 0u);
    EXPECT_TRUE(t.rules().empty());
    EXPECT_EQ(t.layer_count(), 0u);
    EXPECT_TRUE(t.iter_vias().empty());
    EXPECT_TRUE(t.iter_electrical_params().empty());
}

TEST(Technology, LayerLabelFallsBackToNumbers) {
    Technology t;
    // Without a definition the label is "L<number>:<datatype>".
    EXPECT_EQ(t.layer_label(M1), "L31:0");
    EXPECT_EQ(t.layer_label({7, 12}), "L7:12");
    t.add_layer_def(M1, "M1", style("M1"));
    EXPECT_EQ(t.layer_label(M1), "M1");
    // A definition matches only its exact number and datatype, so {31, 5} still falls back.
    EXPECT_EQ(t.layer_label({31, 5}), "L31:5");  // datatypes count
}

TEST(Technology, NameAndAbbreviationLookup) {
    Technology t;
    t.add_layer_def(M1, "M1", style("M1"));
    t.add_layer_def(M2, "M2", style("M2"));
    t.set_layer_abbrev(M1, "m1");
    EXPECT_EQ(t.layer_id("m1"), M1);
    EXPECT_EQ(t.layer_id("M1"), M1);
    // Lookup goes through both the name and the abbreviation indices.
    EXPECT_EQ(t.layer_id("m2"), std::nullopt);  // exact, case-sensitive
    EXPECT_EQ(t.layer_abbrev(M1), std::optional<std::string>("m1"));
    EXPECT_EQ(t.layer_abbrev(M2), std::nullopt);
    EXPECT_EQ(t.layer_abbrev({99, 0}), std::nullopt);

    // An abbreviation equal to another layer's name: the name index wins.
    t.set_layer_abbrev(M2, "M1");
    EXPECT_EQ(t.layer_id("M1"), M1);
    // Abbreviations on undefined layers are ignored entirely.
    t.set_layer_abbrev({99, 0}, "ghost");
    EXPECT_EQ(t.layer_id("ghost"), std::nullopt);
}

TEST(Technology, RedefinitionKeepsAttributesAndOldName) {
    Technology t;
    t.add_layer_def(M1, "M1", style("M1"));
    t.set_layer_abbrev(M1, "m1");
    t.set_layer_purpose(M1, "drawing");
    t.set_layer_kind(M1, LayerKind::make_function("metal"));
    t.add_electrical_param(M1, ElectricalParamKind::SheetResistance, 0.08);
    // Re-adding the same LayerId replaces its name and style but keeps abbreviation, purpose, kind
    // and electrical parameters.
    t.add_layer_def(M1, "M1a", LayerStyle::from_rgb(0, 1, 2, false, FillStyle::Vertical, "s2"));

    const LayerInfo* info = t.get_layer_def(M1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->def.name, "M1a");
    EXPECT_EQ(info->def.style.name, "s2");
    EXPECT_EQ(info->def.style.fill, FillStyle::Vertical);
    EXPECT_EQ(info->abbrev, std::optional<std::string>("m1"));
    EXPECT_EQ(info->purpose, std::optional<std::string>("drawing"));
    ASSERT_TRUE(info->kind.has_value());
    EXPECT_EQ(info->kind->function()->function, "metal");
    EXPECT_EQ(info->electrical.size(), 1u);
    // The old name still resolves after the rename, alongside the new one.
    EXPECT_EQ(t.layer_id("M1"), M1);
    EXPECT_EQ(t.layer_id("M1a"), M1);
    EXPECT_EQ(t.layer_count(), 1u);
    // Redefinition adds no second entry to the layer count or the number index.
    EXPECT_EQ(t.layers_with_number(31).size(), 1u);
}

TEST(Technology, SettersIgnoreUndefinedLayers) {
    Technology t;
    // Kind, purpose and parameter setters on an undefined layer create no definition.
    t.set_layer_kind(M1, LayerKind::make_function("metal"));
    t.set_layer_purpose(M1, "pin");
    t.add_electrical_param(M1, ElectricalParamKind::ContactResistance, 5);
    EXPECT_EQ(t.get_layer_def(M1), nullptr);
    EXPECT_EQ(t.layer_count(), 0u);
    EXPECT_TRUE(t.iter_electrical_params().empty());
    // Layer edits never touch the rule revision, which counts rule changes only.
    EXPECT_EQ(t.rule_revision(), 0u);
}

TEST(Technology, LayerNumbersAndReferences) {
    Technology t;
    t.add_layer_def({31, 2}, "M1pin", style("a"));
    t.add_layer_def({32, 0}, "M2", style("b"));
    t.add_layer_def({31, 0}, "M1", style("c"));
    t.add_layer_def({31, 2}, "M1pin2", style("d"));  // no duplicate in the number index

    const auto same = t.layers_with_number(31);
    ASSERT_EQ(same.size(), 2u);
    // Layers sharing a number come back in definition order, so {31, 2} precedes {31, 0}.
    EXPECT_EQ(same[0], (LayerId{31, 2}));
    EXPECT_EQ(same[1], (LayerId{31, 0}));
    EXPECT_TRUE(t.layers_with_number(7).empty());

    // Resolving by number picks datatype 0, even though {31, 2} was defined first.
    EXPECT_EQ(t.resolve_layer_ref(LayerRef{uint16_t{31}}), (LayerId{31, 0}));
    EXPECT_EQ(t.resolve_layer_ref(LayerRef{uint16_t{33}}), std::nullopt);
    EXPECT_EQ(t.resolve_layer_ref(LayerRef{std::string("M1pin")}), (LayerId{31, 2}));

    const std::vector<LayerId> sorted = t.sorted_layer_ids();
    // The sorted list orders by number, then by datatype.
    EXPECT_EQ(sorted, (std::vector<LayerId>{{31, 0}, {31, 2}, {32, 0}}));

    // Numbers name the first layer defined with them.
    Technology u;
    u.add_layer_def({5, 1}, "first", style("x"));
    u.add_layer_def({5, 0}, "second", style("x"));
    // The number-to-name map keeps the first name defined with that number, while
    // resolve_layer_ref still chooses datatype 0.
    EXPECT_EQ(u.layer_names_by_number().at(5), "first");
    EXPECT_EQ(u.resolve_layer_ref(LayerRef{uint16_t{5}}), (LayerId{5, 0}));
}

TEST(Technology, ViasAndElectricalParameters) {
    Technology t;
    t.add_layer_def(M1, "M1", style("M1"));
    t.add_layer_def({40, 0}, "V1", style("V1"));
    t.add_layer_def(M2, "M2", style("M2"));
    // The via names {31, 3} and {32, 7}, which are not defined layers; the listing still reports
    // them by number.
    t.set_layer_kind({40, 0}, LayerKind::make_via({31, 3}, {32, 7}));
    // A function kind adds nothing to the via list, which holds only the via on layer 40.
    t.set_layer_kind(M2, LayerKind::make_function("metal"));
    t.add_electrical_param({40, 0}, ElectricalParamKind::ContactResistance, 5.0);
    t.add_electrical_param(M1, ElectricalParamKind::SheetResistance, 0.08);
    t.add_electrical_param(M1, ElectricalParamKind::ContactResistance, 1.5);

    // Each ViaLayer is bottom, cut and top numbers, here 31, 40, 32.
    EXPECT_EQ(t.iter_vias(), (std::vector<ViaLayer>{{31, 40, 32}}));  // datatypes dropped
    const auto params = t.iter_electrical_params();
    ASSERT_EQ(params.size(), 3u);
    // Layers in definition order, each layer's parameters in insertion order.
    EXPECT_EQ(params[0].layer, M1);
    EXPECT_EQ(params[0].value, 0.08);
    EXPECT_EQ(params[1].kind, ElectricalParamKind::ContactResistance);
    EXPECT_EQ(params[1].value, 1.5);
    EXPECT_EQ(params[2].layer, (LayerId{40, 0}));
    EXPECT_EQ(electrical_param_kind_name(ElectricalParamKind::SheetResistance), "SheetResistance");
    EXPECT_EQ(electrical_param_kind_name(ElectricalParamKind::ContactResistance), "ContactResistance");
}

TEST(LayerStyle, PacksRedInTheLowestByte) {
    const LayerStyle s = LayerStyle::from_rgb(0x12, 0x34, 0x56, true, FillStyle::Diagonal, "s");
    // Red is in the lowest byte, then green, blue and alpha: 0x12, 0x34, 0x56 with alpha 0xFF
    // packs to 0xFF563412.
    EXPECT_EQ(s.color, 0xFF563412u);
    EXPECT_EQ(s.red(), 0x12);
    EXPECT_EQ(s.green(), 0x34);
    EXPECT_EQ(s.blue(), 0x56);
    EXPECT_EQ(s.alpha(), 0xFF);
}

TEST(FillStyle, CodesAndNames) {
    const char* names[] = {"Solid", "NoFill", "Diagonal", "DiagonalBack", "Horizontal", "Vertical"};
    // Codes 0 to 5 map to the fill styles in the order of the names array and back again.
    for (int code = 0; code < 6; ++code) {
        const auto f = fill_style_from_code(code);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(static_cast<int>(*f), code);
        EXPECT_EQ(fill_style_name(*f), names[code]);
    }
    // Codes outside 0 to 5, on either side, give no style.
    EXPECT_EQ(fill_style_from_code(6), std::nullopt);
    EXPECT_EQ(fill_style_from_code(-1), std::nullopt);
}

// ---- rules ------------------------------------------------------------------

TEST(TechnologyRules, DuplicateNamesAreRejected) {
    Technology t;
    ASSERT_TRUE(t.add_rule(DRCRule::min_width("r1", M1, 100)).has_value());
    // A successful add raises the revision from 0 to 1.
    EXPECT_EQ(t.rule_revision(), 1u);
    const auto again = t.add_rule(DRCRule::min_spacing_intra("r1", M2, 50));
    // The duplicate is rejected whatever its kind or layer; the first rule stays, and the revision
    // is unchanged at 1.
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(), "duplicate DRC rule name: 'r1'");
    EXPECT_EQ(again.error().code(), "drc::duplicate_rule_name");
    EXPECT_EQ(t.rules().size(), 1u);
    EXPECT_EQ(t.rule_revision(), 1u);
    EXPECT_EQ(t.rules()[0].rule.kind, qel::rules::RuleKind::min_width(100));
    // Names compare as exact text.
    EXPECT_TRUE(t.add_rule(DRCRule::min_width("R1", M1, 100)).has_value());
}

TEST(TechnologyRules, EnableDisableBumpRevision) {
    Technology t;
    ASSERT_TRUE(t.add_rule(DRCRule::min_width("w", M1, 100)).has_value());
    struct Step {
        bool enable;
        const char* name;
        bool ok;
        uint64_t revision;
        bool enabled_after;
    };
    // Every enable or disable that finds its rule bumps the revision, even when the state does not
    // change; a miss leaves both the revision and the rule unchanged.
    const Step steps[] = {
        {true, "w", true, 2, true},     // already enabled: still counts
        {false, "w", true, 3, false},
        {false, "w", true, 4, false},   // already disabled: still counts
        {true, "nope", false, 4, false},
        {false, "W", false, 4, false},  // case-sensitive
        {true, "w", true, 5, true},
    };
    for (const Step& s : steps) {
        const auto r = s.enable ? t.enable_rule(s.name) : t.disable_rule(s.name);
        EXPECT_EQ(r.has_value(), s.ok) << s.name;
        if (!r) {
            EXPECT_EQ(r.error().message(), std::string("unknown DRC rule: '") + s.name + "'");
            EXPECT_EQ(r.error().code(), "drc::unknown_rule");
        }
        EXPECT_EQ(t.rule_revision(), s.revision) << s.name;
        EXPECT_EQ(t.rules()[0].enabled, s.enabled_after) << s.name;
    }
}

TEST(TechnologyRules, CloneCopiesEverythingIndependently) {
    Technology t;
    t.set_name("demo");
    t.add_layer_def(M1, "M1", style("M1"));
    ASSERT_TRUE(t.add_rule(DRCRule::min_width("w", M1, 100)).has_value());
    // Copy construction copies name, rules, revision, layers and indices, and later edits to the
    // copy leave the original unchanged.
    Technology c = t;
    EXPECT_EQ(c.rule_revision(), 1u);
    EXPECT_EQ(c.name(), "demo");
    ASSERT_TRUE(c.disable_rule("w").has_value());
    c.add_layer_def(M2, "M2", style("M2"));
    EXPECT_EQ(t.rule_revision(), 1u);
    EXPECT_TRUE(t.rules()[0].enabled);
    EXPECT_EQ(t.layer_count(), 1u);
    EXPECT_EQ(c.layer_id("M1"), M1);  // indices are copied too
}

TEST(TechnologyRules, MinWidthTakesLargestEnabled) {
    Technology t;
    ASSERT_TRUE(t.add_rule(DRCRule::min_width("a", M1, 100)).has_value());
    ASSERT_TRUE(t.add_rule(DRCRule::min_width("b", M1, 120)).has_value());
    ASSERT_TRUE(t.add_rule(DRCRule::min_spacing_intra("s", M1, 500)).has_value());  // other kind
    // The largest enabled minimum width on the exact layer wins: 120 over 100, ignoring the
    // spacing rule.
    EXPECT_EQ(t.min_width(M1), 120u);
    EXPECT_EQ(t.min_width({31, 5}), std::nullopt);  // datatypes count
    ASSERT_TRUE(t.disable_rule("b").has_value());
    EXPECT_EQ(t.min_width(M1), 100u);
    ASSERT_TRUE(t.disable_rule("a").has_value());
    // Once every width rule on M1 is disabled, there is no answer.
    EXPECT_EQ(t.min_width(M1), std::nullopt);
}

TEST(TechnologyRules, SpacingAndEnclosureLookups) {
    Technology t;
    ASSERT_TRUE(t.add_rule(DRCRule::min_spacing_intra("s11", M1, 140)).has_value());
    ASSERT_TRUE(t.add_rule(DRCRule::min_spacing_inter("s12", M1, M2, 70)).has_value());
    ASSERT_TRUE(t.add_rule(DRCRule::min_spacing_inter("s12b", M2, M1, 90)).has_value());
    ASSERT_TRUE(t.add_rule(DRCRule::min_enclosure("e", M1, V1, 20)).has_value());
    ASSERT_TRUE(t.add_rule(DRCRule::min_width("w", M2, 999)).has_value());

    struct Case {
        const char* what;
        std::optional<uint32_t> got, want;
    };
    const Case cases[] = {
        {"intra on itself", t.min_spacing(M1, M1), 140},
        {"intra does not answer pairs; largest inter wins", t.min_spacing(M1, M2), 90},
        {"inter in either order", t.min_spacing(M2, M1), 90},
        {"no intra rule on M2", t.min_spacing(M2, M2), std::nullopt},
        {"unrelated pair", t.min_spacing(M1, V1), std::nullopt},
        {"enclosure outer/inner", t.min_enclosure(M1, V1), 20},
        {"enclosure order matters", t.min_enclosure(V1, M1), std::nullopt},
        {"width is not spacing", t.min_spacing(M2, M2), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    const auto on_m1 = t.active_rules_for_layer(M1);
    std::vector<std::string> names;
    for (const auto& r : on_m1) names.push_back(r.name);
    // Rules touching the layer, whether intra, inter or enclosure, come in insertion order; "w" on
    // M2 is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"s11", "s12", "s12b", "e"}));
    ASSERT_TRUE(t.disable_rule("s12b").has_value());
    // With s12b disabled, s12's 70 is the only inter rule left for the pair.
    EXPECT_EQ(t.min_spacing(M2, M1), 70u);
    EXPECT_EQ(t.active_rules_for_layer(V1).size(), 1u);
    // Five rules minus the one disabled leaves four active.
    EXPECT_EQ(t.active_rules().size(), 4u);
}

TEST(TechnologyRules, SameLayerInterRuleAnswersItsLayer) {
    // An inter-layer rule whose two layers coincide is accepted and then
    // applies to that layer with itself.
    Technology t;
    // add_rule accepts an inter-layer rule whose two layers are the same.
    ASSERT_TRUE(t.add_rule(DRCRule::min_spacing_inter("x", M1, M1, 33)).has_value());
    EXPECT_EQ(t.min_spacing(M1, M1), 33u);
    EXPECT_EQ(t.min_spacing(M1, M2), std::nullopt);
}

}  // namespace
