// load_technology on the public technology files (and FreePDK45's stream
// layer map): every file loads, at its own database unit, with the rules of
// its foundry constraint group and a summary of what it skipped. The
// expectations are read off the files by hand; scn4m_subm.tf is checked
// against load_tech_file, whose rules it must repeat at a fifth of the size.
#include <gtest/gtest.h>

#include <map>

#include "io/techfile/reader.hpp"
#include "io/techfile/technology_loader.hpp"
#include "test_paths.hpp"

namespace qel::io::techfile {
namespace {

using ids::LayerId;
using tech::Technology;

class LoaderRealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qel::testing::techfile_dir();
        real_ = qel::testing::shared_dir() / "testdata" / "real";
        if (!std::filesystem::is_directory(dir_) || !std::filesystem::is_directory(real_))
            GTEST_SKIP() << "shared test data not found under " << qel::testing::shared_dir().string()
                         << " (set QEL_SHARED to the directory holding testdata/)";
    }

    Technology load(const char* file, LoadOptions options = {}, std::optional<std::filesystem::path> map = {}) {
        auto r = load_technology(dir_ / file, map, options);
        EXPECT_TRUE(r.has_value()) << file << ": " << (r ? "" : r.error().message());
        return r ? std::move(*r) : Technology{};
    }

    static std::map<std::string, rules::DRCRule> rules_by_name(const Technology& t) {
        std::map<std::string, rules::DRCRule> out;
        for (const auto& e : t.rules()) out.emplace(e.rule.name, e.rule);
        return out;
    }

    std::filesystem::path dir_, real_;
};

// The lambda file: the same rules as load_tech_file, in the same order and
// on the same layers, each at 0.2 µm per unit; its grid of 1 lambda is 200 DBU.
TEST_F(LoaderRealFiles, Scn4mSubmInLambdaRepeatsTheClassicRulesScaled) {
    const Technology t = load("scn4m_subm.tf", {0.2, std::nullopt});
    auto classic = load_tech_file(dir_ / "scn4m_subm.tf");
    ASSERT_TRUE(classic.has_value());
    EXPECT_EQ(t.name(), "scn4m_subm");
    EXPECT_EQ(t.dbu_per_um(), 1000u);
    EXPECT_EQ(t.drc_grid_dbu(), 200u);
    EXPECT_EQ(t.layer_count(), classic->layer_count());
    // Translated streamLayers drawing records number the layers; all of
    // them agree with techLayers except "text", streamed as layer 63.
    for (const auto& layer : classic->iter_layer_defs()) {
        const std::string& name = layer.info.def.name;
        const std::optional<LayerId> expected = name == "text" ? LayerId{63, 0} : *classic->layer_id(name);
        EXPECT_EQ(t.layer_id(name), expected) << name;
    }
    EXPECT_EQ(t.load_summary()->read.count("streamLayers numbers"), 18u);
    ASSERT_EQ(t.rules().size(), classic->rules().size());
    for (std::size_t i = 0; i < t.rules().size(); ++i) {
        const rules::DRCRule& ours = t.rules()[i].rule;
        const rules::DRCRule& theirs = classic->rules()[i].rule;
        EXPECT_EQ(ours.name, theirs.name);
        EXPECT_EQ(ours.scope, theirs.scope) << ours.name;
        EXPECT_EQ(ours.kind.tag(), theirs.kind.tag()) << ours.name;
        EXPECT_EQ(ours.kind.payload() * 5, theirs.kind.payload()) << ours.name;
    }
    EXPECT_EQ(t.iter_vias(), classic->iter_vias());
    EXPECT_EQ(t.iter_electrical_params().size(), 9u);
    EXPECT_TRUE(t.load_summary()->skipped.empty());
    EXPECT_EQ(classic->rule_reading(), tech::RuleReading::Classic);
    EXPECT_EQ(t.rule_reading(), tech::RuleReading::Foundry);
}

// FreePDK45 has no techLayers: its numbers come from the layer map, and its
// cells are drawn at 2000 DBU per µm.
TEST_F(LoaderRealFiles, FreePdk45WithItsLayerMap) {
    const Technology t = load("freepdk45.tf", {1.0, 2000u}, real_ / "freepdk45" / "layers.map");
    EXPECT_EQ(t.name(), "freepdk45");
    EXPECT_EQ(t.dbu_per_um(), 2000u);
    EXPECT_EQ(t.drc_grid_dbu(), 1u);
    EXPECT_EQ(t.layer_count(), 30u);
    EXPECT_EQ(t.layer_id("metal1"), (LayerId{11, 0}));
    EXPECT_EQ(t.layer_id("via9"), (LayerId{28, 0}));
    ASSERT_EQ(t.rules().size(), 83u);  // 29 orderedSpacings + 54 of the 69 spacings
    EXPECT_EQ(t.rules().front().rule.name, "minEnclosure.nimplant.active");
    const auto rules = rules_by_name(t);
    const LayerId nwell{3, 0}, active{1, 0}, poly{9, 0}, contact{10, 0}, metal1{11, 0};
    struct Expect {
        const char* name;
        rules::RuleKind kind;
        rules::RuleScope scope;
    };
    const Expect expected[] = {
        {"minEnclosure.nwell.active", rules::RuleKind::min_enclosure(110), rules::RuleScope::inter_layer(nwell, active)},
        {"minEnclosure.nwell.active_2", rules::RuleKind::min_enclosure(0), rules::RuleScope::inter_layer(nwell, active)},
        {"minSpacing.poly.contact", rules::RuleKind::min_spacing(180), rules::RuleScope::inter_layer(poly, contact)},
        {"minWidth.metal1", rules::RuleKind::min_width(130), rules::RuleScope::intra_layer(metal1)},
        {"minSpacing.metal10", rules::RuleKind::min_spacing(1600), rules::RuleScope::intra_layer(LayerId{29, 0})},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(rules.contains(e.name)) << e.name;
        EXPECT_EQ(rules.at(e.name).kind, e.kind) << e.name;
        EXPECT_EQ(rules.at(e.name).scope, e.scope) << e.name;
    }
    const tech::LoadSummary* s = t.load_summary();
    EXPECT_EQ(s->skipped.count("minSameNetSpacing"), 15u);
    EXPECT_EQ(s->skipped.count("constraint group LEFDefaultRouteSpec"), 22u);
    EXPECT_EQ(s->read.count("layers from the layer map"), 30u);
    EXPECT_EQ(s->read.count("minEnclosure"), 29u);
}

// The OA dumps at their own database units (viewTypeUnits maskLayout) with
// the grid of mfgGridResolution.
TEST_F(LoaderRealFiles, OaDumpsAtTheirOwnUnits) {
    struct Case {
        const char* file;
        std::uint32_t dbu, grid;
        std::size_t rules;
        const char* rule;
        rules::RuleKind kind;
        const char* skipped;
        std::size_t skipped_count;
    };
    const Case cases[] = {
        {"asap7_bpr.tf", 4000, 1, 68, "minArea.Gate", rules::RuleKind::min_area(960000), "spacingTables minSpacing", 10},
        {"aureo.tf", 1000, 10, 24, "minEnclosure.SOI1.LOWMETAL1", rules::RuleKind::min_enclosure(5000),
         "constraint group virtuosoDefaultExtractorSetup", 3},
        {"freepdk45_reram.tf", 2000, 5, 83, "minWidth.metal1", rules::RuleKind::min_width(130), "minSameNetSpacing", 15},
        {"gt3.tf", 2000, 1, 82, "minArea.M1", rules::RuleKind::min_area(1568), "constraint group LEFDefaultRouteSpec",
         90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Technology t = load(c.file);
        EXPECT_EQ(t.dbu_per_um(), c.dbu);
        EXPECT_EQ(t.drc_grid_dbu(), c.grid);
        EXPECT_EQ(t.rules().size(), c.rules);
        const auto rules = rules_by_name(t);
        ASSERT_TRUE(rules.contains(c.rule));
        EXPECT_EQ(rules.at(c.rule).kind, c.kind);
        EXPECT_EQ(t.load_summary()->skipped.count(c.skipped), c.skipped_count);
        EXPECT_FALSE(t.load_summary()->warning_text(c.file).empty());
    }
}

TEST_F(LoaderRealFiles, ItsLayerMapRenumbersScn4mSelectLayersAndSaysSo) {
    const Technology t = load("scn4m_subm.tf", {0.2, std::nullopt}, real_ / "scn4m_subm" / "layers.map");
    EXPECT_EQ(t.layer_id("Pselect"), (LayerId{45, 0}));
    EXPECT_EQ(t.layer_id("Nselect"), (LayerId{44, 0}));
    ASSERT_EQ(t.load_summary()->notes.size(), 1u);
    EXPECT_EQ(t.load_summary()->notes[0],
              "the layer map renumbers 3 layer(s) of the file: Pselect 44/0 -> 45/0, Nselect 45/0 -> 44/0, comment "
              "117/0 -> 63/0");
}

}  // namespace
}  // namespace qel::io::techfile
