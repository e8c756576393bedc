// The automatic check of a checked insertion: fingerprints, warning texts,
// and the incremental checker against the plain before/after procedure.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "drc/insertion_check.hpp"
#include "drc/insertion_reference.hpp"
#include "drc/random_layouts.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

using namespace qel;
using namespace qel::rules;
using drc::InsertionChecker;
using geo::Rectangle;
using geo::Vertex;
using ids::LayerId;

namespace {

using test::random_layer;
using test::random_shape;
using test::rich_tech;

Violation sample(std::optional<LayerId> other, double actual) {
    const DRCRule rule = DRCRule::min_spacing_intra("M1.S.1", {1, 0}, 100);
    return make_violation("top", 1, 0, other, rule, actual, 100 - actual, ViolationPoint{0, 0}, 100,
                          "spacing 80.00 DBU on layer M1 (min 100)");
}

TEST(InsertionCheck, FingerprintAndWarningText) {
    EXPECT_EQ(drc::violation_fingerprint(sample(std::nullopt, 80.0)),
              "M1.S.1|1:0|-|spacing 80.00 DBU on layer M1 (min 100)|80.000");
    EXPECT_EQ(drc::insertion_warning_text(sample(std::nullopt, 80.0)),
              "DRC [M1.S.1] L1:0  actual=80  required=100  — spacing 80.00 DBU on layer M1 (min 100)");
    EXPECT_EQ(drc::violation_fingerprint(sample(LayerId{2, 7}, 80.5)),
              "M1.S.1|1:0|2:7|spacing 80.00 DBU on layer M1 (min 100)|80.500");
    EXPECT_EQ(drc::insertion_warning_text(sample(LayerId{2, 7}, 80.5)),
              "DRC [M1.S.1] L1:0 ↔ L2:7  actual=80.5  required=100  — spacing 80.00 DBU on layer M1 (min 100)");
}

std::vector<std::string> fingerprints(const std::vector<Violation>& vs) {
    std::vector<std::string> out;
    for (const Violation& v : vs) out.push_back(drc::violation_fingerprint(v));
    return out;
}

TEST(InsertionCheck, IncrementalEqualsFullOnRandomSequences) {
    const tech::Technology tech = rich_tech();
    size_t reported = 0, incremental = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        library::Cell full("top"), fast("top");
        InsertionChecker checker;
        for (int step = 0; step < 70; ++step) {
            const LayerId layer = random_layer(rng);
            const geo::Shape shape = random_shape(rng, {.pos_lo = 0, .pos_hi = 1500});
            const auto want = drc::reference::insert_and_check_full(full, tech, layer, shape);
            const auto got = checker.insert_and_check(fast, tech, layer, shape);
            ASSERT_EQ(fingerprints(got), fingerprints(want)) << "seed " << seed << " step " << step;
            reported += want.size();
            incremental += checker.last_was_incremental();
        }
    }
    EXPECT_GT(reported, 100u);     // the sequences do exercise the rules
    EXPECT_GT(incremental, 300u);  // and the incremental path (new layer keys start over)
}

TEST(InsertionCheck, ChangesBehindTheCheckersBackStartOver) {
    const tech::Technology tech = rich_tech();
    library::Cell full("top"), fast("top");
    InsertionChecker checker;
    const auto both = [&](LayerId l, geo::Shape s) {
        const auto want = drc::reference::insert_and_check_full(full, tech, l, s);
        EXPECT_EQ(fingerprints(checker.insert_and_check(fast, tech, l, s)), fingerprints(want));
        return want.size();
    };
    both({1, 0}, Rectangle{{0, 0}, {100, 100}});
    // An insertion the checker did not see (a bulk load, say).
    full.add_shape_unchecked(1, 0, Rectangle{{130, 0}, {230, 100}});
    fast.add_shape_unchecked(1, 0, Rectangle{{130, 0}, {230, 100}});
    // A spacing of 30 existed already: not new. The new square is 30 from
    // the second one, the same fingerprint, so nothing is reported.
    EXPECT_EQ(both({1, 0}, Rectangle{{260, 0}, {360, 100}}), 0u);
    // A copy of the checker starts over rather than trusting another cell.
    InsertionChecker copy = checker;
    library::Cell other = fast;
    const auto want = drc::reference::insert_and_check_full(full, tech, {1, 0}, Rectangle{{0, 200}, {13, 300}});
    EXPECT_EQ(fingerprints(copy.insert_and_check(other, tech, {1, 0}, Rectangle{{0, 200}, {13, 300}})),
              fingerprints(want));
    EXPECT_FALSE(want.empty());
}

}  // namespace
