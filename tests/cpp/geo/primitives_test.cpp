/*
 * Exercises the basic geometry and number helpers one at a time: rounding doubles to int32,
 * decimal printing, axis-aligned boxes and their transforms, polygon classification and
 * ear-clipping triangulation, path boxes and per-segment polygons, shape conversions and
 * transforms, and PolygonF64 conversions. Most tests walk a table of cases and compare exact
 * results, with the empty box and degenerate vertex lists as the edge cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "geo/aabb.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/shape.hpp"
#include "geo/triangulation.hpp"
#include "util/number_format.hpp"
#include "util/saturate.hpp"
#include "util/warning_sink.hpp"

using namespace qel::geo;
using qel::util::round_to_i32;

namespace {

std::vector<Vertex> V(std::initializer_list<Vertex> l) { return l; }

// Halves round away from zero (2.5 to 3, -2.5 to -3). Values past the int32 range, infinity
// included, clamp to its ends, and NaN gives 0. For example, -2147483648.6 would round to
// -2147483649 and so clamps to the minimum.
TEST(Saturate, RoundsHalfAwayAndClamps) {
    struct Case { double in; int32_t out; };
    const Case cases[] = {{2.5, 3},           {-2.5, -3},         {0.49, 0},      {1e12, 2147483647},
                          {-1e12, -2147483648}, {NAN, 0},           {INFINITY, 2147483647},
                          {2147483647.4, 2147483647}, {-2147483648.6, -2147483648}};
    for (const Case& c : cases) EXPECT_EQ(round_to_i32(c.in), c.out) << c.in;
}

// shortest_decimal never switches to an exponent, so 1e-7 prints with seven decimal places.
// debug_float uses an exponent for very large or very small values and keeps a trailing .0 on
// whole numbers, as for 3.0 and 0.0.
TEST(NumberFormat, ShortestIsPositional) {
    struct Case { double in; const char* shortest; const char* debug; };
    const Case cases[] = {{0.0005, "0.0005", "0.0005"}, {0.1, "0.1", "0.1"},  {3.0, "3", "3.0"},
                          {1e20, "100000000000000000000", "1e20"}, {1e-7, "0.0000001", "1e-7"},
                          {1.5e16, "15000000000000000", "1.5e16"}, {-2.25, "-2.25", "-2.25"},
                          {0.0, "0", "0.0"}, {123456.789, "123456.789", "123456.789"}};
    for (const Case& c : cases) {
        EXPECT_EQ(qel::util::shortest_decimal(c.in), c.shortest);
        EXPECT_EQ(qel::util::debug_float(c.in), c.debug);
    }
}

TEST(AABB, FromVerticesUnionAndEmpty) {
    // The empty box has min at the int32 maximum and max at the int32 minimum. Uniting it with any
    // box therefore gives that box, and transforming it leaves it empty rather than producing a
    // real box.
    const AABB e = AABB::from_vertices({});
    EXPECT_EQ(e.min, (Vertex{2147483647, 2147483647}));
    EXPECT_EQ(e.max, (Vertex{-2147483647 - 1, -2147483647 - 1}));
    EXPECT_TRUE(e.is_empty());
    const Vertex one[] = {{5, 7}};
    const AABB p = AABB::from_vertices(one);
    EXPECT_FALSE(p.is_empty());
    EXPECT_EQ(p.min, (Vertex{5, 7}));
    const AABB box{{0, 0}, {10, 10}};
    EXPECT_EQ(AABB::unite(e, box), box);
    EXPECT_EQ(e.transform({100, 50, Orientation::R90}), e);
}

TEST(AABB, TransformInAllOrientations) {
    // Box (0,0)-(10,20) then translated by (100, 0).
    struct Case { Orientation o; AABB expected; };
    // Worked case R90: (x, y) goes to (-y, x), so the corners span x -20..0 and y 0..10, and the
    // shift by 100 gives (80, 0)-(100, 10). Each expected box is already ordered min to max.
    const Case cases[] = {
        {Orientation::R0, {{100, 0}, {110, 20}}},      {Orientation::R90, {{80, 0}, {100, 10}}},
        {Orientation::R180, {{90, -20}, {100, 0}}},    {Orientation::R270, {{100, -10}, {120, 0}}},
        {Orientation::MX, {{100, -20}, {110, 0}}},     {Orientation::MX90, {{100, 0}, {120, 10}}},
        {Orientation::MX180, {{90, 0}, {100, 20}}},    {Orientation::MX270, {{80, -10}, {100, 0}}},
    };
    for (const Case& c : cases) {
        const AABB got = AABB{{0, 0}, {10, 20}}.transform({100, 0, c.o});
        EXPECT_EQ(got, c.expected) << orientation_name(c.o);
        // A rectangle shape maps to the same proper box.
        const Shape s = Shape(Rectangle({0, 0}, {10, 20})).transform({100, 0, c.o});
        EXPECT_EQ(s.rectangle()->lower_left, c.expected.min) << orientation_name(c.o);
        EXPECT_EQ(s.rectangle()->upper_right, c.expected.max) << orientation_name(c.o);
    }
}

TEST(Polygon, Classification) {
    struct Case { std::vector<Vertex> v; PolygonKind kind; size_t pieces; };
    // The six-vertex L is the one concave list here and splits into 6 - 2 = 4 convex pieces. A
    // clockwise square, a collinear middle vertex on an edge, and lists of zero to four points on
    // one line all count as convex with no pieces.
    const Case cases[] = {
        {V({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), PolygonKind::Convex, 0},
        {V({{0, 0}, {0, 10}, {10, 10}, {10, 0}}), PolygonKind::Convex, 0},
        {V({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}), PolygonKind::Concave, 4},
        {V({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}), PolygonKind::Convex, 0},
        {V({}), PolygonKind::Convex, 0},
        {V({{1, 1}}), PolygonKind::Convex, 0},
        {V({{1, 1}, {2, 2}}), PolygonKind::Convex, 0},
        {V({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), PolygonKind::Convex, 0},
    };
    for (const Case& c : cases) {
        const Polygon p(c.v);
        EXPECT_EQ(p.kind(), c.kind);
        EXPECT_EQ(p.pieces().size(), c.pieces);
        EXPECT_EQ(p.vertices(), c.v);
        for (const Polygon& t : p.pieces()) EXPECT_EQ(t.kind(), PolygonKind::Convex);
    }
    EXPECT_TRUE(Polygon(V({})).aabb().is_empty());
}

// Coordinates spanning the whole 32-bit range: turn cross products reach
// almost 2^65, past 64 bits. Classification and orientation stay exact.
TEST(Polygon, ClassificationAcrossTheFullCoordinateRange) {
    constexpr int32_t lo = std::numeric_limits<int32_t>::min();
    constexpr int32_t hi = std::numeric_limits<int32_t>::max();
    // A convex square with one corner cut: the cut corners turn by a small
    // amount, the others by a huge one; both turns have the same sign.
    const Polygon cut(V({{lo, lo}, {hi, lo}, {hi, hi - 1}, {hi - 1, hi}, {lo, hi}}));
    EXPECT_EQ(cut.kind(), PolygonKind::Convex);
    EXPECT_TRUE(cut.pieces().empty());
    // A full-range L in either winding: the ear clipping (whose orientation
    // test sums twice the area, about 2^65) triangulates both the same way.
    const auto ccw = V({{lo, lo}, {hi, lo}, {hi, 0}, {0, 0}, {0, hi}, {lo, hi}});
    auto cw = ccw;
    std::reverse(cw.begin(), cw.end());
    EXPECT_EQ(Polygon(ccw).kind(), PolygonKind::Concave);
    EXPECT_EQ(Polygon(cw).kind(), PolygonKind::Concave);
    // Reversing the winding must not change the triangles, so the clipper's result does not depend
    // on the sign of that very large area.
    EXPECT_EQ(triangulate_polygon(cw), triangulate_polygon(ccw));
}

TEST(Triangulation, EarClipping) {
    // A square gives two triangles, a clockwise list gives the same triangles as its reversal, and
    // a lone triangle comes back as itself with its vertices in input order.
    const auto ccw = V({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(triangulate_polygon(ccw).size(), 2u);
    const auto cw = V({{0, 10}, {10, 10}, {10, 0}, {0, 0}});
    auto rev = cw;
    std::reverse(rev.begin(), rev.end());
    EXPECT_EQ(triangulate_polygon(cw), triangulate_polygon(rev));
    const auto tri = V({{0, 0}, {4, 0}, {0, 4}});
    ASSERT_EQ(triangulate_polygon(tri).size(), 1u);
    EXPECT_EQ(triangulate_polygon(tri)[0], (Triangle{Vertex{0, 0}, Vertex{4, 0}, Vertex{0, 4}}));
    EXPECT_EQ(triangulate_polygon(V({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}})).size(), 4u);
}

TEST(Triangulation, CollinearInputFailsWithMessage) {
    // CollectWarnings captures warning lines for as long as it lives. These four collinear points
    // are the list Classification reports as convex with no pieces; triangulated directly, they
    // yield no ear, one warning and an empty result.
    const qel::util::CollectWarnings warnings;
    const auto out = triangulate_polygon(V({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(warnings.lines(),
              (std::vector<std::string>{"triangulation failed: no ear found. polygon might be self-intersecting."}));
    EXPECT_TRUE(out.empty());
}

TEST(Path, BoxPadding) {
    struct Case { EndStyle style; AABB box; };
    // With a width of 10, the Butt and Round boxes grow by half the width, 5, on every side, ends
    // included; the Square box grows by 8.
    const Case cases[] = {{EndStyle::Butt, {{-5, -5}, {105, 5}}},
                          {EndStyle::Round, {{-5, -5}, {105, 5}}},
                          {EndStyle::Square, {{-8, -8}, {108, 8}}}};
    for (const Case& c : cases) EXPECT_EQ(Path(V({{0, 0}, {100, 0}}), 10, c.style).aabb(), c.box);
    EXPECT_TRUE(Path(V({}), 10, EndStyle::Square).aabb().is_empty());
}

TEST(Path, SegmentPolygons) {
    using VV = std::vector<Vector2>;
    struct Case { EndStyle style; Vertex a, b; VV expected; };
    // With width 2, each side lies 1 from the segment. Butt starts on the left of the direction of
    // travel at (0, 1) and goes round, and Square also reaches 1 past both ends. A zero-length
    // segment becomes the 2 by 2 square around its point for both Butt and Round.
    const Case cases[] = {
        {EndStyle::Butt, {0, 0}, {10, 0}, VV{{0, 1}, {0, -1}, {10, -1}, {10, 1}}},
        {EndStyle::Square, {0, 0}, {10, 0}, VV{{-1, 1}, {-1, -1}, {11, -1}, {11, 1}}},
        {EndStyle::Butt, {3, 3}, {3, 3}, VV{{2, 2}, {4, 2}, {4, 4}, {2, 4}}},
        {EndStyle::Round, {3, 3}, {3, 3}, VV{{2, 2}, {4, 2}, {4, 4}, {2, 4}}},
    };
    for (const Case& c : cases) {
        const PolygonF64 p = Path(V({c.a, c.b}), 2, c.style).create_segment_polygon(c.a, c.b);
        ASSERT_EQ(p.vertices().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(p.vertices()[i].x, c.expected[i].x, 1e-12);
            EXPECT_NEAR(p.vertices()[i].y, c.expected[i].y, 1e-12);
        }
        EXPECT_EQ(p.kind(), PolygonKind::Unclassified);
    }
}

TEST(Path, RoundCapsAreConvexStadiumsOnTheArc) {
    // Width 20 gives a radius of 10. Every vertex must lie 10 from the nearest point of the centre
    // segment, the outline must wind counter-clockwise (positive area) and stay convex, and its
    // box must reach exactly 10 past each end.
    const Path p(V({{0, 0}, {100, 0}}), 20, EndStyle::Round);
    const PolygonF64 seg = p.create_segment_polygon({0, 0}, {100, 0});
    ASSERT_EQ(seg.vertices().size(), 2u * (Path::kRoundCapSegments + 1));
    EXPECT_GT(seg.signed_area(), 0.0);
    for (const Vector2& v : seg.vertices()) {
        const Vector2 centre = v.x <= 0 ? Vector2{0, 0} : v.x >= 100 ? Vector2{100, 0} : Vector2{v.x, 0};
        EXPECT_NEAR((v - centre).length(), 10.0, 1e-9);
    }
    EXPECT_TRUE(Polygon(seg.to_vertex_list()).is_convex());
    EXPECT_NEAR(seg.aabb().min.x, -10, 0);
    EXPECT_EQ(seg.aabb().max.x, 110);
}

TEST(Shape, PolygonForms) {
    // A single-vertex path has no segments and so no polygons; three vertices give one polygon per
    // segment, two here.
    const Shape path1(Path(V({{0, 0}}), 4, EndStyle::Butt));
    EXPECT_TRUE(path1.to_polygon_f64s().empty());
    const Shape path3(Path(V({{0, 0}, {10, 0}, {10, 10}}), 4, EndStyle::Butt));
    EXPECT_EQ(path3.to_polygon_f64s().size(), 2u);
    const Shape rect(Rectangle({0, 0}, {10, 20}));
    const auto f = rect.to_polygon_f64s();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].kind(), PolygonKind::Convex);
    EXPECT_EQ(rect.to_polygon().vertices(), V({{0, 0}, {10, 0}, {10, 20}, {0, 20}}));
}

TEST(Shape, PolygonAndPathTransform) {
    const Shape l(Polygon(V({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}})));
    for (Orientation o : kAllOrientations) {
        const Shape t = l.transform({5, -5, o});
        ASSERT_TRUE(t.is_polygon());
        EXPECT_EQ(t.polygon()->kind(), PolygonKind::Concave);
        EXPECT_EQ(t.polygon()->vertices()[1], (Translate{5, -5, o}.apply({20, 0})));
    }
    // The square-ended path's box (-8, -8)-(108, 8), turned by R90, (x, y) to (-y, x), becomes
    // (-8, -8)-(8, 108).
    const Shape path(Path(V({{0, 0}, {100, 0}}), 10, EndStyle::Square));
    const Shape moved = path.transform({0, 0, Orientation::R90});
    EXPECT_EQ(moved.aabb(), (AABB{{-8, -8}, {8, 108}}));
}

TEST(PolygonF64, ConversionsAndBox) {
    // to_vertex_list rounds by the same rules as round_to_i32: 2.5 to 3, 1e12 clamped to the
    // maximum, NaN to 0.
    const PolygonF64 r({{2.5, -2.5}, {1e12, NAN}}, PolygonKind::Unclassified);
    EXPECT_EQ(r.to_vertex_list(), V({{3, -3}, {2147483647, 0}}));
    const PolygonF64 cw({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, PolygonKind::Unclassified);
    EXPECT_EQ(cw.to_ccw(), (std::vector<Vector2>{{10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    // The box is computed on the first call and then kept. Min rounds down and max rounds up to
    // integers, so (0.2, 0.7)-(3.1, 2.0) is covered by (0, 0)-(4, 2).
    const PolygonF64 b({{0.2, 0.7}, {3.1, 2.0}}, PolygonKind::Unclassified);
    EXPECT_FALSE(b.has_cached_aabb());
    EXPECT_EQ(b.aabb(), (AABB{{0, 0}, {4, 2}}));
    EXPECT_TRUE(b.has_cached_aabb());
    EXPECT_TRUE(PolygonF64().to_ccw().empty());
}

}  // namespace
