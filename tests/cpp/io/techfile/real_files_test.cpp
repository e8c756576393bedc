// Public technology files from real projects load (or, for the file whose
// grid is half a DBU, fail with the whole-DBU message). The expectations are
// read off the files by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "io/techfile/reader.hpp"
#include "test_paths.hpp"

namespace qel::io::techfile {
namespace {

using ids::LayerId;
using tech::Technology;

// The shared files are optional: without the directory every test in this fixture is skipped
// rather than failed.
class RealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qel::testing::techfile_dir();
        if (!std::filesystem::is_directory(dir_))
            GTEST_SKIP() << "shared technology files not found at " << dir_.string()
                         << " (set QEL_SHARED to the directory holding testdata/techfiles)";
    }

    // A load failure is recorded, and a default Technology is returned so the remaining checks
    // fail one by one instead of dereferencing an error.
    Technology load(const char* file) {
        auto r = load_tech_file(dir_ / file);
        EXPECT_TRUE(r.has_value()) << file << ": " << (r ? "" : r.error().message());
        return r ? std::move(*r) : Technology{};
    }

    // Looks the number up with purpose 0. "<undefined>" makes a missing layer show up clearly in a
    // failed comparison.
    static std::string name_of(const Technology& t, std::uint16_t number) {
        const auto* info = t.get_layer_def(LayerId{number, 0});
        return info ? info->def.name : "<undefined>";
    }

    // emplace keeps the first rule when two share a name. Comparing this map's size with
    // rules().size() therefore confirms that every name is unique.
    static std::map<std::string, rules::DRCRule> rules_by_name(const Technology& t) {
        std::map<std::string, rules::DRCRule> out;
        for (const auto& e : t.rules()) out.emplace(e.rule.name, e.rule);
        return out;
    }

    std::filesystem::path dir_;
};

// An old (CDB-era) file with every section the loader reads.
TEST_F(RealFiles, Scn4mSubm) {
    // mfgGrid is not set here, so the grid stays at 1 DBU even though mfgGridResolution is
    // present.
    const Technology t = load("scn4m_subm.tf");
    EXPECT_EQ(t.name(), "scn4m_subm");
    EXPECT_EQ(t.layer_count(), 73u);
    EXPECT_EQ(t.drc_grid_dbu(), 1u);  // mfgGridResolution alone does not set the grid
    EXPECT_EQ(name_of(t, 49), "Metal1");
    EXPECT_EQ(name_of(t, 3), "P2Con");
    EXPECT_EQ(name_of(t, 254), "background");
    EXPECT_EQ(t.layer_abbrev(LayerId{16, 0}), "Resisto");
    EXPECT_EQ(t.layer_id("prBound"), (LayerId{235, 0}));
    EXPECT_EQ(t.layer_id("Via3"), (LayerId{30, 0}));

    // viaLayers: (Metal3 Via3 Metal4) ... (Poly2 P2Con Metal1), by layer numbers.
    auto vias = t.iter_vias();
    // The order of iter_vias is not part of the expectation, so it is sorted by cut layer. Each
    // entry reads lower, cut, upper, as in (Poly2 P2Con Metal1) = {7, 3, 49}.
    std::sort(vias.begin(), vias.end(), [](auto a, auto b) { return a.cut < b.cut; });
    EXPECT_EQ(vias, (std::vector<tech::ViaLayer>{
                        {7, 3, 49}, {62, 30, 31}, {46, 47, 49}, {43, 48, 46}, {49, 50, 51}, {51, 61, 62}}));

    // streamLayers: the last record of a layer sets its purpose; bare names mean drawing.
    EXPECT_EQ(t.get_layer_def(LayerId{49, 0})->purpose, "drawing");   // ... ( Metal1 0 0 nil )
    EXPECT_EQ(t.get_layer_def(LayerId{50, 0})->purpose, "net");       // ("Via" "net") last
    EXPECT_EQ(t.get_layer_def(LayerId{235, 0})->purpose, "boundary"); // ("prBoundary" "boundary")
    EXPECT_EQ(t.get_layer_def(LayerId{237, 0})->purpose, "drawing9"); // annotate
    // Layer 238 has no streamLayers record, so its purpose is left empty rather than defaulted to
    // drawing.
    EXPECT_FALSE(t.get_layer_def(LayerId{238, 0})->purpose.has_value());  // marker: no stream entry

    // 10 orderedSpacingRules + 47 spacingRules, in file order.
    ASSERT_EQ(t.rules().size(), 57u);
    // The ten orderedSpacingRules come before the spacingRules, so the list starts with an
    // enclosure rule.
    EXPECT_EQ(t.rules().front().rule.name, "minEnclosure.prBoundary.Metal1");
    EXPECT_EQ(t.rules().back().rule.name, "minWidth.Metal3");
    const auto rules = rules_by_name(t);
    ASSERT_EQ(rules.size(), 57u);
    const LayerId metal1{49, 0}, via{50, 0}, metal2{51, 0}, pselect{44, 0}, nselect{45, 0};
    struct Expect {
        const char* name;
        rules::RuleKind kind;
        rules::RuleScope scope;
    };
    // Names without a trailing comment follow keyword.layer or keyword.layer1.layer2, and a
    // repeated name gets the suffix _2 (minSpacing.Metal2_2). Zero-valued rules are kept, such as
    // minEnclosure 0 and minSpacing 0.
    const Expect expected[] = {
        {"minEnclosure.prBoundary.Metal1", rules::RuleKind::min_enclosure(0),
         rules::RuleScope::inter_layer(LayerId{235, 0}, metal1)},
        {"minEnclosure.Metal2.Via", rules::RuleKind::min_enclosure(1000), rules::RuleScope::inter_layer(metal2, via)},
        {"minEnclosure.Nwell.Active", rules::RuleKind::min_enclosure(5000),
         rules::RuleScope::inter_layer(LayerId{42, 0}, LayerId{43, 0})},
        {"minSpacing.Metal2", rules::RuleKind::min_spacing(3000), rules::RuleScope::intra_layer(metal2)},
        {"minSpacing.Metal2_2", rules::RuleKind::min_spacing(4000), rules::RuleScope::intra_layer(metal2)},
        {"minSpacing.XP", rules::RuleKind::min_spacing(100000), rules::RuleScope::intra_layer(LayerId{60, 0})},
        {"minSpacing.P1Con.Via", rules::RuleKind::min_spacing(2000),
         rules::RuleScope::inter_layer(LayerId{47, 0}, via)},
        {"minSpacing.Pselect.Nselect", rules::RuleKind::min_spacing(0), rules::RuleScope::inter_layer(pselect, nselect)},
        {"minWidth.Metal1", rules::RuleKind::min_width(4000), rules::RuleScope::intra_layer(metal1)},
        {"minWidth.Glass", rules::RuleKind::min_width(75000), rules::RuleScope::intra_layer(LayerId{52, 0})},
    };
    for (const auto& e : expected) {
        ASSERT_TRUE(rules.contains(e.name)) << e.name;
        EXPECT_EQ(rules.at(e.name).kind, e.kind) << e.name;
        EXPECT_EQ(rules.at(e.name).scope, e.scope) << e.name;
    }
    // Two intra-layer spacing rules exist for Metal2. The expected answer is the 4000 of
    // minSpacing.Metal2_2, not the 3000 of minSpacing.Metal2.
    EXPECT_EQ(t.min_spacing(metal2, metal2), 4000u);

    // characterizationRules: 40 records, only the nine sheetRes ones are resistances.
    const auto params = t.iter_electrical_params();
    // Of the 40 characterization records, only the nine sheetRes ones become parameters. The other
    // kinds are not kept.
    ASSERT_EQ(params.size(), 9u);
    std::map<std::uint16_t, double> sheet;
    for (const auto& p : params) {
        EXPECT_EQ(p.kind, tech::ElectricalParamKind::SheetResistance);
        sheet[p.layer.layer] = p.value;
    }
    // Values are compared exactly, so each must come through unchanged from the file's decimal
    // text. Via's 0.0 is kept as a real entry.
    EXPECT_EQ(sheet.at(46), 23.0);   // Poly1
    EXPECT_EQ(sheet.at(49), 0.04);   // Metal1
    EXPECT_EQ(sheet.at(51), 0.07);   // Metal2
    EXPECT_EQ(sheet.at(50), 0.0);    // Via
    EXPECT_FALSE(sheet.contains(62));  // Metal3 has only a currentDensity
}

// OA-era dumps: layers only (rules live in constraintGroups, which the loader
// does not read); SKILL quotes and text-valued techParams must not stop them.
TEST_F(RealFiles, OaDumpsLoadTheirLayers) {
    // A null name skips the per-layer checks. freepdk45 is expected to load with no layers at all.
    struct Case {
        const char* file;
        const char* stem;
        std::size_t layers;
        std::uint16_t number;
        const char* name;
        const char* abbrev;
    };
    const Case cases[] = {
        {"asap7_bpr.tf", "asap7_bpr", 44, 10, "GCut", "Cut"},
        {"aureo.tf", "aureo", 23, 43, "MASKBOUNDARY", "MSKBOUNDARY"},
        {"freepdk45_reram.tf", "freepdk45_reram", 78, 254, "background", "bkground"},
        {"freepdk45.tf", "freepdk45", 0, 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Technology t = load(c.file);
        EXPECT_EQ(t.name(), c.stem);
        EXPECT_EQ(t.layer_count(), c.layers);
        EXPECT_EQ(t.drc_grid_dbu(), 1u);
        EXPECT_TRUE(t.rules().empty());
        EXPECT_TRUE(t.iter_vias().empty());
        EXPECT_TRUE(t.iter_electrical_params().empty());
        if (c.name != nullptr) {
            EXPECT_EQ(name_of(t, c.number), c.name);
            EXPECT_EQ(t.layer_abbrev(LayerId{c.number, 0}), c.abbrev);
            // The abbreviation also works as a lookup key and must lead back to the same layer
            // number.
            EXPECT_EQ(t.layer_id(c.abbrev), (LayerId{c.number, 0}));
        }
    }
}

TEST_F(RealFiles, LayerDetailsOfOaDumps) {
    const Technology asap7 = load("asap7_bpr.tf");
    EXPECT_EQ(name_of(asap7, 19), "M1");
    EXPECT_EQ(name_of(asap7, 116), "VBPR");
    EXPECT_EQ(asap7.layer_abbrev(LayerId{100, 0}), "BOUND");
    EXPECT_EQ(asap7.get_layer_def(LayerId{19, 0})->purpose, std::nullopt);

    // Two aureo layers share the abbreviation M1FAB; each keeps it.
    const Technology aureo = load("aureo.tf");
    EXPECT_EQ(name_of(aureo, 0), "SOIFAB");
    EXPECT_EQ(aureo.layer_abbrev(LayerId{5, 0}), "M1FAB");
    EXPECT_EQ(aureo.layer_abbrev(LayerId{6, 0}), "M1FAB");
    EXPECT_EQ(aureo.layer_id("POLY"), (LayerId{1, 0}));

    const Technology reram = load("freepdk45_reram.tf");
    EXPECT_EQ(name_of(reram, 11), "metal1");
    EXPECT_EQ(reram.layer_abbrev(LayerId{4, 0}), "nimplan");
}

// A 0.0005 µm grid comes to 0.5 DBU. The load is refused with an InvalidTechFileEntry error rather
// than rounding the grid.
TEST_F(RealFiles, HalfDbuGridIsRefused) {
    auto r = load_tech_file(dir_ / "gt3.tf");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is<InvalidTechFileEntry>());
    EXPECT_EQ(r.error().message(),
              "invalid tech file entry: length 0.0005 µm does not convert to a whole number of DBU (got 0.5000, "
              "expected integer)");
}

}  // namespace
}  // namespace qel::io::techfile
