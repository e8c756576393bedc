// Point containment, prepared polygons and coverage.
#include <gtest/gtest.h>

#include <random>

#include "geo/coverage.hpp"
#include "geo/pip.hpp"
#include "geo/prepared_polygon.hpp"

using namespace qel::geo;

namespace {

using VV = std::vector<Vector2>;
const VV kSquare{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const VV kSquareCw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
const VV kHexagon{{0, 0}, {10, -4}, {20, 0}, {20, 10}, {10, 14}, {0, 10}};
// An L with its notch at the top right.
const VV kL{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};

TEST(PointInPolygon, TableOfPoints) {
    struct Case { double x, y, eps; bool in; };
    const Case cases[] = {
        {5, 5, 1e-6, true},       {10, 5, 1e-6, true},      {5, 10, 1e-6, true},   // on edges
        {10, 10, 1e-6, true},     {0, 0, 1e-6, true},                              // at vertices
        {10.0000005, 5, 1e-6, true}, {10.01, 5, 1e-6, false},                      // within eps / not
        {5, 10.0000005, 1e-6, true},                                               // horizontal edge, within eps
        {10.0000005, 10.0000005, 1e-6, true}, {-0.1, -0.1, 1e-6, false},
        {10.5, 5, 1.0, true},     {11.5, 5, 1.0, false},    {15, 5, 1e-6, false},
    };
    for (const Case& c : cases) {
        for (const VV* poly : {&kSquare, &kSquareCw}) {
            EXPECT_EQ(point_in_polygon(*poly, c.x, c.y, c.eps), c.in) << c.x << "," << c.y;
            PolygonF64 f(*poly, PolygonKind::Unclassified);
            EXPECT_EQ(point_in_convex_polygon(*poly, c.x, c.y, c.eps), c.in) << c.x << "," << c.y;
            EXPECT_EQ(PreparedPolygon(f).contains(c.x, c.y, c.eps), c.in);
        }
    }
    EXPECT_FALSE(point_in_polygon({}, 0, 0, 1));
    EXPECT_FALSE(point_in_convex_polygon(VV{{0, 0}, {10, 0}}, 5, 0, 1));
    // Concave: the notch is outside, the arms inside.
    EXPECT_FALSE(point_in_polygon(kL, 15, 15, 1e-6));
    EXPECT_TRUE(point_in_polygon(kL, 15, 5, 1e-6));
    EXPECT_TRUE(point_in_polygon(kL, 5, 15, 1e-6));
    EXPECT_TRUE(point_in_polygon(kL, 15, 10, 1e-6));  // on the notch's edge
}

// The convex test agrees with the winding test on random points for convex
// polygons of both windings (and triangles).
TEST(PointInPolygon, ConvexAgreesWithWinding) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-5, 25);
    std::uniform_int_distribution<int> ui(-5, 25);
    const VV hex_cw(kHexagon.rbegin(), kHexagon.rend());
    const VV tri{{0, 0}, {20, 3}, {4, 17}};
    for (const VV* poly : {&kHexagon, &hex_cw, &tri, &kSquare}) {
        const PreparedPolygon prep(PolygonF64(*poly, PolygonKind::Unclassified));
        EXPECT_TRUE(prep.is_convex());
        for (int k = 0; k < 4000; ++k) {
            // Half the points on the integer grid, so many land on edges.
            const double x = k % 2 ? u(rng) : ui(rng), y = k % 2 ? u(rng) : ui(rng);
            const bool w = point_in_polygon(*poly, x, y, 1e-6);
            ASSERT_EQ(point_in_convex_polygon(*poly, x, y, 1e-6), w) << x << "," << y;
            ASSERT_EQ(prep.contains(x, y, 1e-6), w);
        }
    }
    const PreparedPolygon concave(PolygonF64(kL, PolygonKind::Unclassified));
    EXPECT_FALSE(concave.is_convex());
    EXPECT_EQ(concave.edges().size(), kL.size());
    EXPECT_EQ(concave.edges()[2].manhattan_length, 10.0);
    for (int k = 0; k < 2000; ++k) {
        const double x = ui(rng), y = ui(rng);
        ASSERT_EQ(concave.contains(x, y, 1e-6), point_in_polygon(kL, x, y, 1e-6));
    }
    // The declared kind wins over the walk.
    EXPECT_FALSE(PreparedPolygon(PolygonF64(kSquare, PolygonKind::Concave)).is_convex());
}

TEST(Coverage, Cases) {
    const PolygonF64 sq(kSquare, PolygonKind::Unclassified);
    const PolygonF64 L(kL, PolygonKind::Unclassified);
    struct Case { const char* name; PolygonF64 k, m; bool covered; };
    const Case cases[] = {
        {"itself", sq, sq, true},
        {"inner", sq, PolygonF64({{2, 2}, {8, 2}, {8, 8}}, PolygonKind::Unclassified), true},
        {"sticking out", sq, PolygonF64({{2, 2}, {12, 2}, {8, 8}}, PolygonKind::Unclassified), false},
        // All four corners inside the L's arms, but the notch cuts the edges.
        {"across the notch", L, PolygonF64({{5, 5}, {19, 5}, {19, 19}, {5, 19}}, PolygonKind::Unclassified), false},
        {"inside the L", L, PolygonF64({{1, 1}, {19, 1}, {19, 9}, {1, 9}}, PolygonKind::Unclassified), true},
        {"empty contained", sq, PolygonF64({}, PolygonKind::Unclassified), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(polygon_covers(c.k, c.m), c.covered) << c.name;
        EXPECT_EQ(polygon_covers_prepared_slice(PreparedPolygon(c.k), c.m.vertices()), c.covered) << c.name;
    }
    // A concave container whose notch pokes between the vertices of the
    // contained polygon without any vertex falling out: only the crossing
    // test catches it. A U shape around a bar laid across its opening.
    const PolygonF64 U({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}},
                       PolygonKind::Unclassified);
    const PolygonF64 bar({{5, 20}, {25, 20}, {25, 25}, {5, 25}}, PolygonKind::Unclassified);
    EXPECT_FALSE(polygon_covers(U, bar));
    EXPECT_FALSE(polygon_covers_prepared_slice(PreparedPolygon(U), bar.vertices()));
}

}  // namespace
