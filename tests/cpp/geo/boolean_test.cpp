// Booleans, offsets and the rounding of offset results.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geo/boolean.hpp"
#include "geo/boolean_f64.hpp"
#include "geo/offset.hpp"
#include "geo/shape.hpp"

using namespace qel::geo;

namespace {

Polygon square(int x0, int y0, int x1, int y1) { return Rectangle({x0, y0}, {x1, y1}).to_polygon(); }
// Corners listed counterclockwise when x0 < x1 and y0 < y1.
PolygonF64 fsquare(double x0, double y0, double x1, double y1) {
    return PolygonF64({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, PolygonKind::Unclassified);
}
// Shoelace area: positive for counterclockwise, negative for clockwise; products are taken in
// double so large coordinates cannot overflow int.
double area_of(const std::vector<Vertex>& v) {
    double a = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Vertex p = v[i], q = v[(i + 1) % v.size()];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a / 2;
}

TEST(BooleanError, TextsCodesAndHelp) {
    const BooleanError d(BooleanError::DegeneratePolygon{2, 1});
    EXPECT_EQ(d.message(),
              "integer boolean operation received a degenerate polygon: shape 2 has 1 vertices (minimum 3)");
    EXPECT_EQ(d.code(), "geo::boolean::degenerate_polygon");
    EXPECT_EQ(d.help(),
              "Polygon at index 2 has only 1 vertices.\n\nA valid polygon requires at least 3 vertices. This can "
              "happen when an upstream operation (offset, clip, or quadtree decomposition) reduces a polygon to "
              "a line or point. Inspect the geometry that produced shape 2.");
    const BooleanError f(BooleanError::InvalidFloat{7});
    EXPECT_EQ(f.message(), "float boolean operation received a non-finite coordinate (NaN or ±∞) in shape 7");
    EXPECT_EQ(f.code(), "geo::boolean::invalid_float");
    EXPECT_EQ(f.help(),
              "All float coordinates must be finite. Shape 7 contains NaN or ±∞.\n\nThis usually means the shape "
              "was produced by an intermediate computation (offset, stroke, or prior boolean) that encountered a "
              "degenerate input — for example, a zero-length path segment or an extremely acute angle. Check the "
              "geometry that produced shape 7.");
}

TEST(BooleanInt, DifferenceCases) {
    // Two vertices: below the minimum of 3, so degenerate.
    const Polygon two(std::vector<Vertex>{{0, 0}, {1, 1}});
    // Empty subject: the clip list is never examined.
    auto r = difference({}, std::vector<Polygon>{two});
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->empty());

    // Union of overlapping squares, one wound clockwise: non-zero fill must
    // not let the windings cancel.
    Polygon cw(std::vector<Vertex>{{5, 0}, {5, 10}, {15, 10}, {15, 0}});
    r = difference(std::vector<Polygon>{square(0, 0, 10, 10), cw}, {});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ((*r)[0].aabb(), (AABB{{0, 0}, {15, 10}}));
    EXPECT_DOUBLE_EQ(area_of((*r)[0].vertices()), 150.0);

    // A hole: outer and hole contour come back as two polygons, wound opposite.
    r = difference(std::vector<Polygon>{square(0, 0, 10, 10)}, std::vector<Polygon>{square(3, 3, 6, 6)});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 2u);
    // Outer 10x10 area 100, hole 3x3 area 9; a negative product shows opposite windings.
    const double a0 = area_of((*r)[0].vertices()), a1 = area_of((*r)[1].vertices());
    EXPECT_DOUBLE_EQ(std::max(std::fabs(a0), std::fabs(a1)), 100.0);
    EXPECT_DOUBLE_EQ(std::min(std::fabs(a0), std::fabs(a1)), 9.0);
    EXPECT_LT(a0 * a1, 0.0);

    // Validation: subject then clip, indices within each list.
    r = difference(std::vector<Polygon>{square(0, 0, 1, 1), square(0, 0, 1, 1), two}, {});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), BooleanError(BooleanError::DegeneratePolygon{2, 2}));
    r = difference(std::vector<Polygon>{square(0, 0, 1, 1)}, std::vector<Polygon>{square(0, 0, 1, 1), two});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), BooleanError(BooleanError::DegeneratePolygon{1, 2}));
}

TEST(BooleanF64, ValidationOrderAndEmptyLists) {
    const PolygonF64 nan_x({{NAN, 0}, {1, 0}, {1, 1}}, PolygonKind::Unclassified);
    const PolygonF64 inf_y({{0, 0}, {1, INFINITY}, {1, 1}}, PolygonKind::Unclassified);
    const PolygonF64 two({{0, 0}, {1, 1}}, PolygonKind::Unclassified);
    const PolygonF64 ok = fsquare(0, 0, 1, 1);
    struct Case { std::vector<PolygonF64> s, c; std::optional<BooleanError> err; };
    // Case 1 reports the clip at index 0, case 2 the subject at index 1 although the clip is also
    // bad: subjects are checked first; an empty subject skips the clip list.
    const Case cases[] = {
        {{ok}, {nan_x}, BooleanError(BooleanError::InvalidFloat{0})},
        {{ok, inf_y}, {nan_x}, BooleanError(BooleanError::InvalidFloat{1})},
        {{ok, two}, {}, BooleanError(BooleanError::DegeneratePolygon{1, 2})},
        // Vertex count is checked before coordinates.
        {{PolygonF64({{NAN, 0}, {1, 1}}, PolygonKind::Unclassified)}, {}, BooleanError(BooleanError::DegeneratePolygon{0, 2})},
        {{}, {nan_x}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = difference_f64(c.s, c.c);
        if (c.err) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), *c.err);
        } else {
            EXPECT_TRUE(r.has_value());
        }
    }
    // Intersection with an empty side validates nothing.
    EXPECT_TRUE(intersection_f64({}, std::vector<PolygonF64>{nan_x}).value().empty());
    EXPECT_TRUE(intersection_f64(std::vector<PolygonF64>{nan_x}, {}).value().empty());
    EXPECT_EQ(intersection_f64(std::vector<PolygonF64>{ok}, std::vector<PolygonF64>{nan_x}).error(),
              BooleanError(BooleanError::InvalidFloat{0}));
}

// Overlap is x 1.0009765625..3.125, y 0.5..2; the integer box floors the minima and ceils the
// maxima to (1,0)-(4,2), while the vertices keep the exact fractions.
TEST(BooleanF64, FractionsSurviveTheScale) {
    // Binary fractions down to 2^-16 come back exactly.
    auto r = intersection_f64(std::vector<PolygonF64>{fsquare(0.25, 0.5, 3.125, 2.0)},
                              std::vector<PolygonF64>{fsquare(1.0009765625, -1, 10, 10)});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(r->size(), 1u);
    const AABB b = (*r)[0].aabb();
    EXPECT_EQ(b, (AABB{{1, 0}, {4, 2}}));
    double minx = 1e9, maxx = -1e9;
    for (const Vector2& v : (*r)[0].vertices()) minx = std::min(minx, v.x), maxx = std::max(maxx, v.x);
    EXPECT_EQ(minx, 1.0009765625);
    EXPECT_EQ(maxx, 3.125);
    // Large coordinates stay exact too.
    r = intersection_f64(std::vector<PolygonF64>{fsquare(2e9, 2e9, 2.1e9, 2.1e9)},
                         std::vector<PolygonF64>{fsquare(2.05e9 + 0.5, 2e9, 2.2e9, 2.2e9)});
    ASSERT_EQ(r->size(), 1u);
    minx = 1e18;
    for (const Vector2& v : r->front().vertices()) minx = std::min(minx, v.x);
    EXPECT_EQ(minx, 2.05e9 + 0.5);
    EXPECT_EQ(r->front().aabb(), (AABB{{2050000000, 2000000000}, {2100000000, 2100000000}}));
}

TEST(BooleanF64, OverlapTest) {
    struct Case { PolygonF64 a, b; bool overlap; };
    // Overlap means shared area: a common edge or corner does not count, a sliver of 0.001 does.
    const Case cases[] = {
        {fsquare(0, 0, 1, 1), fsquare(1, 0, 2, 1), false},        // shared edge
        {fsquare(0, 0, 1, 1), fsquare(1, 1, 2, 2), false},        // shared corner
        {fsquare(0, 0, 1, 1), fsquare(0.999, 0, 2, 1), true},     // sliver overlap
        {fsquare(0, 0, 1, 1), fsquare(5, 5, 6, 6), false},        // boxes apart
        {fsquare(0, 0, 10, 10), fsquare(2, 2, 3, 3), true},       // contained
    };
    for (const Case& c : cases) EXPECT_EQ(polygons_overlap_f64(c.a, c.b), c.overlap);
}

TEST(Offset, MitreSquareAndWinding) {
    const PolygonF64 ccw = fsquare(0, 0, 10, 10);
    const PolygonF64 cw({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, PolygonKind::Unclassified);
    // Both windings give the same result: grown by 2 to 14x14 = 196, shrunk by 3 to (3,3)-(7,7),
    // and shrunk past the half-width 5 to nothing.
    for (const PolygonF64* p : {&ccw, &cw}) {
        auto r = offset_f64(*p, 2);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].vertices().size(), 4u);  // right angles keep their full mitre
        EXPECT_EQ(r[0].aabb(), (AABB{{-2, -2}, {12, 12}}));
        EXPECT_DOUBLE_EQ(r[0].signed_area(), 196.0);
        auto s = offset_f64(*p, -3);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].aabb(), (AABB{{3, 3}, {7, 7}}));
        EXPECT_TRUE(offset_f64(*p, -5.5).empty());
    }
    EXPECT_TRUE(offset_f64(PolygonF64({{0, 0}, {1, 1}}, PolygonKind::Unclassified), 5).empty());
}

// Distance of the farthest offset vertex from the apex of a wedge.
double apex_reach(double half_angle, double d) {
    const double L = 100.0;
    const PolygonF64 wedge({{0, 0}, {L, -L * std::tan(half_angle)}, {L, L * std::tan(half_angle)}},
                           PolygonKind::Unclassified);
    auto r = offset_f64(wedge, d);
    EXPECT_EQ(r.size(), 1u);
    double reach = 0;
    for (const Vector2& v : r.at(0).vertices())
        if (v.x < 50) reach = std::max(reach, -v.x);
    return reach;
}

TEST(Offset, SharpCornersAreBevelled) {
    const double d = 1.0;
    // Apex angles below this limit are bevelled, above it mitred.
    const double limit = std::numbers::pi / 32;
    // Apex angle just above the limit: full mitre point at d / sin(a/2).
    const double wide = limit * 1.05;
    EXPECT_NEAR(apex_reach(wide / 2, d), d / std::sin(wide / 2), 1e-3);
    // Just below: cut off at about the offset distance, no spike.
    const double sharp = limit * 0.95;
    // At 0.95 times the limit the half-angle is about 0.047 rad, so a mitre would reach about 21
    // times d; the bevel keeps it under 1.5 d.
    EXPECT_LT(apex_reach(sharp / 2, d), 1.5 * d);
    EXPECT_GT(d / std::sin(sharp / 2), 20.0 * d);
}

TEST(Offset, RoundJoinSegmentsPerQuarter) {
    const double r = 50.0, step = std::numbers::pi / 16;
    auto out = offset_round_f64(fsquare(0, 0, 100, 100), r, step);
    ASSERT_EQ(out.size(), 1u);
    // Each corner turns by pi/2: 8 chords, 9 points on the arc.
    EXPECT_EQ(out[0].vertices().size(), 4u * 9u);
    int near_corner = 0;
    for (const Vector2& v : out[0].vertices()) {
        if (v.x > 100 && v.y > 100) {
            ++near_corner;
            EXPECT_NEAR(std::hypot(v.x - 100, v.y - 100), r, 1e-3);
        }
    }
    // Of the 9 arc points round (100,100), the first and last have x or y exactly 100, so only 7
    // lie strictly beyond both.
    EXPECT_EQ(near_corner, 7);  // the two end points lie on the square's edge lines
    // A coarser step gives fewer points: pi/8 -> 4 chords per quarter.
    EXPECT_EQ(offset_round_f64(fsquare(0, 0, 100, 100), r, std::numbers::pi / 8).at(0).vertices().size(), 4u * 5u);
    // Absurd steps are clamped, never exploding or failing.
    EXPECT_FALSE(offset_round_f64(fsquare(0, 0, 100, 100), 1e6, 0.0).empty());
    EXPECT_FALSE(offset_round_f64(fsquare(0, 0, 100, 100), r, NAN).empty());
}

TEST(Offset, EnclosingPolygonRoundsAwayFromCentroid) {
    auto p = to_enclosing_polygon(PolygonF64({{0.2, 0.2}, {3.7, 0.2}, {3.7, 3.7}, {0.2, 3.7}}, PolygonKind::Unclassified));
    ASSERT_TRUE(p.has_value());
    // 0.2 floors to 0 and 3.7 ceils to 4, each corner moving away from the centroid at
    // (1.95,1.95).
    EXPECT_EQ(p->vertices(), (std::vector<Vertex>{{0, 0}, {4, 0}, {4, 4}, {0, 4}}));
    auto q = to_enclosing_polygon(PolygonF64({{NAN, 1e12}, {1, -1e12}, {2, 0}}, PolygonKind::Unclassified));
    ASSERT_TRUE(q.has_value());
    // NaN becomes 0 and 1e12 clamps to the int32 maximum; -1e12 clamps to the minimum below.
    EXPECT_EQ(q->vertices()[0], (Vertex{0, 2147483647}));
    EXPECT_EQ(q->vertices()[1].y, -2147483647 - 1);
    EXPECT_FALSE(to_enclosing_polygon(PolygonF64({{0, 0}, {1, 1}}, PolygonKind::Unclassified)).has_value());
}

TEST(ShapeOffset, RectanglesPolygonsAndPaths) {
    const Shape rect(Rectangle({0, 0}, {10, 10}));
    struct Case { int32_t amount; std::vector<AABB> boxes; };
    // The 10-wide rectangle shrunk by 5 vanishes, by 4 leaves (4,4)-(6,6); 0 returns it unchanged.
    const Case cases[] = {{2, {{{-2, -2}, {12, 12}}}}, {-5, {}}, {-4, {{{4, 4}, {6, 6}}}}, {0, {{{0, 0}, {10, 10}}}}};
    for (const Case& c : cases) {
        auto r = rect.offset(c.amount);
        ASSERT_EQ(r.size(), c.boxes.size()) << c.amount;
        for (size_t i = 0; i < r.size(); ++i) {
            ASSERT_TRUE(r[i].is_rectangle());
            EXPECT_EQ(r[i].rectangle()->lower_left, c.boxes[i].min);
            EXPECT_EQ(r[i].rectangle()->upper_right, c.boxes[i].max);
        }
    }
    // Growing near the range limit clamps instead of wrapping into nothing.
    auto big = Shape(Rectangle({0, 0}, {10, 10})).offset(2147483647);
    ASSERT_EQ(big.size(), 1u);
    EXPECT_EQ(big[0].rectangle()->upper_right, (Vertex{2147483647, 2147483647}));

    // Paths give no offset result.
    EXPECT_TRUE(Shape(Path({{0, 0}, {100, 0}}, 10, EndStyle::Butt)).offset(5).empty());

    // Polygon: L shape grown by 1 -> enclosing integer polygon.
    const Polygon L(std::vector<Vertex>{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}});
    auto g = Shape(L).offset(1);
    ASSERT_EQ(g.size(), 1u);
    ASSERT_TRUE(g[0].is_polygon());
    EXPECT_EQ(g[0].aabb(), (AABB{{-1, -1}, {21, 21}}));
    // Grown L: the 22x22 hull minus the 10x10 notch now running from (11,11) to (21,21) gives 384.
    EXPECT_DOUBLE_EQ(std::fabs(area_of(g[0].polygon()->vertices())), 22.0 * 22 - 10.0 * 10);
    // Each arm is 10 wide; shrinking by 6 from both sides leaves nothing.
    EXPECT_TRUE(Shape(L).offset(-6).empty());
    // Polygon::offset: 0 is an exact copy; fewer than 3 vertices nothing.
    auto same = L.offset(0);
    ASSERT_EQ(same.size(), 1u);
    // Offset 0 keeps the vertex list and marks the L as concave.
    EXPECT_EQ(same[0].kind(), PolygonKind::Concave);
    EXPECT_EQ(same[0].to_vertex_list(), L.vertices());
    EXPECT_TRUE(Polygon(std::vector<Vertex>{{0, 0}, {1, 0}}).offset(3).empty());
}

}  // namespace
