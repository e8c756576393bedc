#pragma once
// Random layouts for the oracle tests of the DRC drivers (insertion check,
// tiled check, hierarchical check): a technology with every rule kind over
// layers that share numbers, and mixed shapes (L polygons, triangles, bent
// paths, rectangles) drawn from a seeded generator.
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "ids/layer_id.hpp"
#include "tech/technology.hpp"

namespace qel::test {

// Width, spacing (same layer, two layers, two datatypes of one number),
// enclosure both ways, and a warning-only angle rule; grid 5.
inline tech::Technology rich_tech() {
    using rules::DRCRule;
    tech::Technology t;
    t.set_drc_grid_dbu(5);
    t.add_layer_def({1, 0}, "M1", {});
    EXPECT_TRUE(t.add_rule(DRCRule::min_width("M1.W", {1, 0}, 60)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_spacing_intra("M1.S", {1, 0}, 70)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_spacing_inter("M1.M2.S", {1, 0}, {2, 0}, 40)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_spacing_inter("M2.SELF", {2, 0}, {2, 3}, 30)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_enclosure("M1.EN.V", {1, 0}, {3, 0}, 15)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_enclosure("M2.EN.M1", {2, 0}, {1, 0}, 10)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_width("M2.W", {2, 0}, 45)));
    EXPECT_TRUE(t.add_rule({"M3.A", rules::RuleKind::angle(90), rules::RuleScope::intra_layer({3, 0}),
                            rules::Severity::Warning}));
    return t;
}

// Where and how large the random shapes are: corners in [pos_lo, pos_hi],
// sides in [size_lo, size_hi], paths `path_width` wide; a kind drawn from
// [0, last_kind] (0 an L, 1 a triangle, 2 a bent path, 3 a long bent path
// when `long_paths`, anything else a rectangle).
struct ShapeSpread {
    int pos_lo;
    int pos_hi;
    int size_lo = 20;
    int size_hi = 300;
    int last_kind = 9;
    int path_width = 30;
    bool long_paths = false;
};

inline geo::Shape random_shape(std::mt19937& rng, const ShapeSpread& s) {
    using geo::Vertex;
    std::uniform_int_distribution<int> pos(s.pos_lo, s.pos_hi), size(s.size_lo, s.size_hi), kind(0, s.last_kind);
    const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    switch (kind(rng)) {
        case 0:
            return geo::Polygon(std::vector<Vertex>{{x, y}, {x + w, y}, {x + w, y + h / 3}, {x + w / 3, y + h / 3},
                                                    {x + w / 3, y + h}, {x, y + h}});
        case 1: return geo::Polygon(std::vector<Vertex>{{x, y}, {x + w, y + h / 4}, {x + w / 2, y + h}});
        case 2: return geo::Path({{x, y}, {x + w, y}, {x + w, y + h}}, s.path_width, geo::EndStyle::Butt);
        case 3:
            if (s.long_paths)
                return geo::Path({{x, y}, {x + 4 * w, y}, {x + 4 * w, y + 3 * h}}, 50, geo::EndStyle::Butt);
            [[fallthrough]];
        default: return geo::Rectangle{{x, y}, {x + w, y + h}};
    }
}

// A layer of rich_tech's, the common ones more often; `with_2_3` adds the
// second datatype of layer 2 (the "M2.SELF" rule's other side).
inline ids::LayerId random_layer(std::mt19937& rng, bool with_2_3 = true) {
    static const ids::LayerId with[] = {{1, 0}, {1, 0}, {1, 0}, {1, 5}, {2, 0}, {2, 0}, {2, 3}, {3, 0}};
    static const ids::LayerId without[] = {{1, 0}, {1, 0}, {1, 0}, {1, 5}, {2, 0}, {2, 0}, {3, 0}};
    if (with_2_3) return with[std::uniform_int_distribution<size_t>(0, std::size(with) - 1)(rng)];
    return without[std::uniform_int_distribution<size_t>(0, std::size(without) - 1)(rng)];
}

}  // namespace qel::test
