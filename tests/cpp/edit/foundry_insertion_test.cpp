// Checked insertion and the legality queries under the foundry reading of
// the rules: what the foundry checks allow is legal, what they forbid is
// not; the classic reading of the same deck beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/interaction_cache.hpp"
#include "drc/checks/run_drc.hpp"
#include "edit/checked_insertion.hpp"
#include "library/library.hpp"
#include "placement/legality.hpp"
#include "util/warning_sink.hpp"

using namespace qel;
using geo::Rectangle;
using geo::Shape;
using ids::LayerId;
using rules::DRCRule;
using tech::RuleReading;

namespace {

const LayerId A{1, 0}, B{2, 0};

Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }

tech::Technology deck(std::vector<DRCRule> rules, RuleReading reading) {
    tech::Technology t;
    for (DRCRule& r : rules) EXPECT_TRUE(t.add_rule(std::move(r)).has_value());
    t.set_rule_reading(reading);
    return t;
}

struct Probe {
    const char* name;
    LayerId layer;
    Shape shape;
    bool foundry, classic;  // legal under each reading
};

// Builds the cell from `setup` (unchecked), rebuilds its cache, and asks
// each probe under both readings; a legal probe must also pass the DRC of
// its reading once inserted, an illegal one must not.
void check(const std::vector<DRCRule>& rules, const std::vector<std::pair<LayerId, Shape>>& setup,
           const std::vector<Probe>& probes) {
    for (RuleReading reading : {RuleReading::Foundry, RuleReading::Classic}) {
        const tech::Technology t = deck(rules, reading);
        for (const Probe& p : probes) {
            SCOPED_TRACE(std::string(p.name) + (reading == RuleReading::Foundry ? " (foundry)" : " (classic)"));
            library::Cell c("c");
            c.ensure_layer(A);
            c.ensure_layer(B);
            for (const auto& [l, s] : setup) c.add_shape_unchecked(l.layer, l.datatype, s);
            cache::rebuild_interaction_cache(c, t);
            const bool legal = placement::is_legal_placement(p.shape, {}, c, p.layer);
            EXPECT_EQ(legal, reading == RuleReading::Foundry ? p.foundry : p.classic);
            if (reading != RuleReading::Foundry) continue;
            c.add_shape_unchecked(p.layer.layer, p.layer.datatype, p.shape);
            EXPECT_EQ(drc::checks::run_drc(c, t).violations.empty(), legal);
        }
    }
}

}  // namespace

TEST(FoundryLegality, TwoLayerSpacingLeavesTheShapeItStandsOnAlone) {
    // Poly (A) at (0,0)-(200,100) and (400,0)-(600,100); contacts (B) keep 90.
    check({DRCRule::min_spacing_inter("PC", A, B, 90)}, {{A, R(0, 0, 200, 100)}, {A, R(400, 0, 600, 100)}},
          {
              {"contact on its poly, 170 from the other", B, R(150, 20, 230, 80), true, false},
              {"contact between the two, 100 and 60 away", B, R(300, 20, 340, 80), false, false},
              {"contact on its poly, 40 from the other", B, R(300, 20, 360, 80), false, false},
              {"contact far from both", B, R(150, 300, 230, 380), true, true},
          });
}

TEST(FoundryLegality, EnclosureBindsOnlyInnerMaterialOverTheOuter) {
    // Implant (A) at (0,0)-(100,100) must enclose active (B) by 10.
    check({DRCRule::min_enclosure("EN", A, B, 10)}, {{A, R(0, 0, 100, 100)}},
          {
              // The classic cache forbids only the ring round the implant.
              {"active under no implant", B, R(500, 500, 540, 540), true, true},
              {"active enclosed by 20", B, R(20, 20, 80, 80), true, true},
              {"active enclosed by 5", B, R(5, 20, 80, 80), false, false},
              {"active half out", B, R(80, 20, 140, 80), false, false},
          });
}

TEST(FoundryLegality, CheckedInsertionFollowsTheReading) {
    // Contacts placed on their poly, one after the other, through the
    // library: all accepted under the foundry reading, refused under the
    // classic one (they overlap the poly grown by the spacing).
    for (RuleReading reading : {RuleReading::Foundry, RuleReading::Classic}) {
        library::Library lib = library::Library::with_technology(
            "L", deck({DRCRule::min_spacing_inter("PC", A, B, 90), DRCRule::min_spacing_intra("CC", B, 50)}, reading));
        const ids::CellId id = lib.create_cell("c");
        lib.get_cell(id)->ensure_layer(B);  // so that the first poly reaches the contacts' cache
        util::CollectWarnings quiet;
        int accepted = 0;
        for (int i = 0; i < 20; ++i) {
            const int x = 1000 * i;
            accepted += edit::add_shape_to_cell(lib, id, A.layer, A.datatype, R(x, 0, x + 200, 100));
            accepted += edit::add_shape_to_cell(lib, id, B.layer, B.datatype, R(x + 60, 20, x + 140, 80));
            // A second contact 30 from the first on the same poly: too close.
            accepted += edit::add_shape_to_cell(lib, id, B.layer, B.datatype, R(x + 170, 20, x + 190, 80));
        }
        EXPECT_EQ(accepted, reading == RuleReading::Foundry ? 40 : 20) << int(reading);
    }
}
