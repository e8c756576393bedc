/*
 * Checks orientation composition against a full 8 by 8 table and against what it means
 * geometrically: applying one orientation after another. It checks that compose and Translate
 * addition can be used in constant expressions. It checks that adding two Translates gives the
 * transform that applies the child first and then the parent, using worked cases, point mapping
 * over every pair of orientations and offsets, and associativity.
 */
#include <gtest/gtest.h>

#include "geo/orientation.hpp"
#include "geo/translate.hpp"

using namespace qel::geo;

namespace {

// Short names for the eight orientations. The table below lists them in kAllOrientations order, so
// its first row and first column, where R0 is one operand, read R0 through MX270 unchanged.
constexpr Orientation R0 = Orientation::R0, R90 = Orientation::R90, R180 = Orientation::R180,
                      R270 = Orientation::R270, MX = Orientation::MX, MX90 = Orientation::MX90,
                      MX180 = Orientation::MX180, MX270 = Orientation::MX270;

TEST(Orientation, CompositionTableAll64) {
    // Row a, column b: the orientation equal to applying b first, then a.
    const Orientation table[8][8] = {
        {R0, R90, R180, R270, MX, MX90, MX180, MX270},
        {R90, R180, R270, R0, MX90, MX180, MX270, MX},
        {R180, R270, R0, R90, MX180, MX270, MX, MX90},
        {R270, R0, R90, R180, MX270, MX, MX90, MX180},
        {MX, MX270, MX180, MX90, R0, R270, R180, R90},
        {MX90, MX, MX270, MX180, R90, R0, R270, R180},
        {MX180, MX90, MX, MX270, R180, R90, R0, R270},
        {MX270, MX180, MX90, MX, R270, R180, R90, R0},
    };
    // (3, 7) has two different nonzero coordinates, so each of the eight orientations sends it to
    // a different point. The zero coordinates in the other probes check that axes map onto axes.
    const Vertex probes[] = {{3, 7}, {-5, 2}, {0, -9}, {11, 0}};
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            const Orientation oa = kAllOrientations[a], ob = kAllOrientations[b];
            const Orientation got = compose(oa, ob);
            EXPECT_EQ(got, table[a][b]) << orientation_name(oa) << " o " << orientation_name(ob) << " gave "
                                        << orientation_name(got);
            // And the composed orientation really is "b first, then a".
            for (Vertex p : probes) {
                EXPECT_EQ(apply_orientation(got, p), apply_orientation(oa, apply_orientation(ob, p)))
                    << orientation_name(oa) << " o " << orientation_name(ob);
            }
        }
    }
}

// Composition is constexpr, so orientation tables can be built at compile time.
static_assert(compose(MX, R90) == MX270);
static_assert(compose(R90, MX) == MX90);
static_assert(compose(MX90, MX90) == R0);
static_assert((Translate{10, 0, R90} + Translate{5, 0, R0}) == Translate{10, 5, R90});

TEST(Translate, Composition) {
    struct Case {
        Translate parent, child, expected;
    };
    // Worked case {100, 200, R180} + {10, 20, R270}: R180 turns the child offset (10, 20) into
    // (-10, -20), and adding (100, 200) gives (90, 180); R180 after R270 is R90. In each case the
    // result's offset is the parent's orientation applied to the child's offset, plus the parent's
    // offset.
    const Case cases[] = {
        {{10, 0, R90}, {5, 0, R0}, {10, 5, R90}},
        {{0, 0, MX}, {3, 4, R90}, {3, -4, MX270}},
        {{0, 0, R0}, {7, -8, MX180}, {7, -8, MX180}},             // identity parent
        {{7, -8, MX180}, {0, 0, R0}, {7, -8, MX180}},             // identity child
        {{100, 200, R180}, {10, 20, R270}, {90, 180, R90}},
        {{1, 1, MX90}, {2, 3, MX}, {4, 3, R90}},
        {{-50, 0, R270}, {10, 0, MX270}, {-50, -10, MX180}},
    };
    for (const Case& c : cases) {
        const Translate got = c.parent + c.child;
        EXPECT_EQ(got, c.expected) << "(" << got.x << ", " << got.y << ", " << orientation_name(got.orientation) << ")";
    }
}

TEST(Translate, CompositionMapsLikeApplyingChildThenParent) {
    const Vertex probes[] = {{0, 0}, {3, 7}, {-5, 2}, {1000, -1}};
    const Vertex offsets[] = {{0, 0}, {10, -4}, {-7, 13}};
    for (Orientation po : kAllOrientations) {
        for (Orientation co : kAllOrientations) {
            for (Vertex pt : offsets) {
                for (Vertex ct : offsets) {
                    const Translate parent{pt.x, pt.y, po}, child{ct.x, -ct.y, co};
                    const Translate sum = parent + child;
                    for (Vertex p : probes) EXPECT_EQ(sum.apply(p), parent.apply(child.apply(p)));
                }
            }
        }
    }
}

// Every one of the 64 ordered triples drawn from four mixed Translates must give the same result
// however it is grouped.
TEST(Translate, CompositionIsAssociative) {
    const Translate ts[] = {{10, 0, R90}, {-3, 4, MX}, {7, 7, MX270}, {0, -20, R180}};
    for (const Translate& a : ts)
        for (const Translate& b : ts)
            for (const Translate& c : ts) EXPECT_EQ((a + b) + c, a + (b + c));
}

}  // namespace
