// How far a footprint may travel under the foundry reading of the rules:
// the largest whole travel with every step along the way legal, against a
// walk that asks the legality check at every DBU.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cache/interaction_cache.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "library/cell.hpp"
#include "placement/legality.hpp"
#include "tech/technology.hpp"

using namespace qel;
using geo::Direction;
using geo::Rectangle;
using geo::Shape;
using geo::Vertex;
using ids::LayerId;
using rules::DRCRule;

namespace {

const LayerId A{1, 0}, B{2, 0};

tech::Technology foundry_deck() {
    tech::Technology t;
    EXPECT_TRUE(t.add_rule(DRCRule::min_spacing_inter("PC", A, B, 40)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_spacing_intra("CC", B, 50)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_enclosure("EN", A, B, 10)));
    t.set_rule_reading(tech::RuleReading::Foundry);
    return t;
}

// Every whole step from the start, until the first illegal one; `bound`
// steps take the footprint past everything in the cell.
int32_t walked(const Shape& footprint, geo::Translate at, const library::Cell& cell, LayerId layer, Direction dir,
               int bound) {
    if (!placement::is_legal_placement(footprint, at, cell, layer)) return 0;
    const int dx = dir == Direction::PosX ? 1 : dir == Direction::NegX ? -1 : 0;
    const int dy = dir == Direction::PosY ? 1 : dir == Direction::NegY ? -1 : 0;
    for (int k = 1; k <= bound; ++k)
        if (!placement::is_legal_placement(footprint, {at.x + k * dx, at.y + k * dy, at.orientation}, cell, layer))
            return k - 1;
    return INT32_MAX;
}

Shape random_footprint(std::mt19937& rng) {
    std::uniform_int_distribution<int> size(10, 90), kind(0, 3);
    const int w = size(rng), h = size(rng);
    if (kind(rng) == 0)  // an L
        return Shape(geo::Polygon(std::vector<Vertex>{{0, 0}, {w, 0}, {w, h / 3}, {w / 3, h / 3}, {w / 3, h}, {0, h}}));
    return Shape(Rectangle({0, 0}, {w, h}));
}

}  // namespace

TEST(FoundryTravel, EqualsTheStepByStepWalkOnRandomCells) {
    const tech::Technology t = foundry_deck();
    size_t finite = 0, inside_a_region = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> pos(0, 500), size(30, 250), count(1, 4);
        library::Cell c("c");
        c.ensure_layer(A);
        c.ensure_layer(B);
        for (const LayerId l : {A, B})
            for (int n = count(rng); n > 0; --n) {
                const int x = pos(rng), y = pos(rng);
                c.add_shape_unchecked(l.layer, l.datatype, Rectangle({x, y}, {x + size(rng), y + size(rng)}));
            }
        cache::rebuild_interaction_cache(c, t);
        for (int probe = 0; probe < 6; ++probe) {
            const Shape footprint = random_footprint(rng);
            const geo::Translate at{pos(rng), pos(rng), geo::Orientation::R0};
            for (const LayerId layer : {A, B})
                for (const Direction dir : {Direction::PosX, Direction::NegX, Direction::PosY, Direction::NegY}) {
                    const int32_t want = walked(footprint, at, c, layer, dir, 1500);
                    const int32_t got = placement::legal_travel(footprint, at, c, layer, dir);
                    ASSERT_EQ(got, want) << "seed " << seed << " probe " << probe << " layer " << layer.layer
                                         << " direction " << int(dir);
                    finite += want != INT32_MAX && want > 0;
                    // Starts legal inside a cached forbidden region (on its
                    // own material): the walk the cached distance would stop.
                    inside_a_region += want > 0 && placement::max_legal_translation(footprint, at, c, layer)
                                                       .is_intersecting();
                }
        }
    }
    EXPECT_GT(finite, 100u);
    EXPECT_GT(inside_a_region, 10u);
}

TEST(FoundryTravel, AContactSlidesAlongItsOwnPoly) {
    // Poly (A) 0..600 wide; a second poly from 650. A contact (B) standing on
    // the first slides right until it comes 40 from the second: its right
    // side may reach 610, so from 100..140 it travels 470 (the classic
    // reading stops it at once: it stands in the poly's forbidden region).
    // With the second poly gone it slides until it would leave its own poly
    // (one step past touching its edge it stands 1 from it): 500.
    tech::Technology t;
    ASSERT_TRUE(t.add_rule(DRCRule::min_spacing_inter("PC", A, B, 40)));
    const Shape contact(Rectangle({0, 20}, {40, 80}));
    for (const tech::RuleReading reading : {tech::RuleReading::Foundry, tech::RuleReading::Classic}) {
        t.set_rule_reading(reading);
        library::Cell c("c");
        c.ensure_layer(B);
        c.add_shape_unchecked(1, 0, Rectangle({0, 0}, {600, 100}));
        cache::rebuild_interaction_cache(c, t);
        const geo::Translate at{100, 0, geo::Orientation::R0};
        EXPECT_EQ(placement::legal_travel(contact, at, c, B, Direction::PosX),
                  reading == tech::RuleReading::Foundry ? 500 : 0);
        c.add_shape_unchecked(1, 0, Rectangle({650, 0}, {850, 100}));
        cache::rebuild_interaction_cache(c, t);
        EXPECT_EQ(placement::legal_travel(contact, at, c, B, Direction::PosX),
                  reading == tech::RuleReading::Foundry ? 470 : 0);
    }
}
