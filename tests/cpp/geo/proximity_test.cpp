// Convex overlap and distance (GJK), the axis cast, the shape-pair dispatch
// and boundary distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "geo/boolean_f64.hpp"
#include "geo/boundary.hpp"
#include "geo/gjk.hpp"
#include "errors/internal_error.hpp"
#include "geo/gjk_error.hpp"
#include "geo/shape_proximity.hpp"

using namespace qel::geo;
using gjk::EPS;

namespace {

// R builds a rectangle shape, P a polygon from a vertex list, and sq the polygon of a rectangle's
// corners, listed counter-clockwise from the lower left.
Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }
Polygon P(std::vector<Vertex> v) { return Polygon(std::move(v)); }
Polygon sq(int x0, int y0, int x1, int y1) { return Rectangle({x0, y0}, {x1, y1}).to_polygon(); }
constexpr double kInf = INFINITY;

TEST(GjkError, Texts) {
    // Each GjkError variant carries a message, a stable code and help text. The two simplex
    // helpers below throw InternalError when given an empty simplex.
    const GjkError e(GjkError::EmptySimplex{});
    EXPECT_EQ(e.message(), "GJK simplex is empty — algorithm invariant violated");
    EXPECT_EQ(e.code(), "geo::gjk::empty_simplex");
    const GjkError u(GjkError::UnexpectedProximity{"Separated", "Intersecting"});
    EXPECT_EQ(u.message(), "unexpected proximity: expected Separated, got Intersecting");
    EXPECT_EQ(u.code(), "geo::gjk::unexpected_proximity");
    EXPECT_EQ(u.help(),
              "The GJK algorithm returned `Intersecting` but the caller expected `Separated`.\n\nThis is an internal "
              "invariant violation — the shapes or algorithm state are inconsistent with what the call site requires.");
    gjk::Simplex s;
    Vector2 d{1, 0};
    EXPECT_THROW(gjk::simplex_contains_origin(s, d), qel::InternalError);
    EXPECT_THROW(gjk::simplex_closest_point(s, d), qel::InternalError);
}

TEST(Proximity, SquarePairs) {
    // Shared edge: not intersecting, touching.
    const Polygon a = sq(0, 0, 1, 1), b = sq(1, 0, 2, 1);
    // A shared edge has zero overlap area, so the overlap test answers no while distance reports
    // touching.
    EXPECT_FALSE(gjk::convex_intersects(gjk::IntPolyView{a.vertices()}, gjk::IntPolyView{b.vertices()}));
    EXPECT_TRUE(Shape(a).distance(Shape(b)).is_touching());
    EXPECT_FALSE(Shape(a).intersects(Shape(b)));

    struct Case { Polygon b; Vector2 sep; double ax_lo, ax_hi, ay; };
    // Each case places b relative to the 10 by 10 square at the origin. sep is the vector from a
    // to b, ax_lo and ax_hi bound the signed cast along x, and ay is 0 where a cast along +y
    // should meet b about 15 away, kInf otherwise. The casts land just past first contact, by at
    // most 1e-4, so the lower bounds are strict.
    const Case cases[] = {
        {sq(20, 0, 30, 10), {10, 0}, 10.0, 10.0001, kInf},
        {sq(-20, 0, -10, 10), {-10, 0}, -10.0001, -10.0, kInf},
        {sq(0, 25, 10, 35), {0, 15}, kInf, kInf, 0},
    };
    for (const Case& c : cases) {
        const Proximity p = Shape(sq(0, 0, 10, 10)).distance(Shape(c.b));
        ASSERT_TRUE(p.is_separated());
        EXPECT_NEAR(p.distance(), std::hypot(c.sep.x, c.sep.y), 1e-9);
        EXPECT_NEAR(p.separation().x, c.sep.x, 1e-9);
        EXPECT_NEAR(p.separation().y, c.sep.y, 1e-9);
        if (std::isinf(c.ax_lo)) {
            EXPECT_TRUE(std::isinf(p.axis_distances().x));
        } else {
            EXPECT_GT(p.axis_distances().x, c.ax_lo);
            EXPECT_LE(p.axis_distances().x, c.ax_hi);
        }
        if (c.ay == 0) {
            EXPECT_GT(p.axis_distances().y, 15.0);
            EXPECT_LE(p.axis_distances().y, 15.0001);
            EXPECT_EQ(p.travel(Direction::PosY), p.axis_distances().y);
            EXPECT_EQ(p.travel(Direction::NegY), kInf);
        } else {
            EXPECT_EQ(p.axis_distances().y, kInf);
        }
    }
    // Far obstacles: past 524288 the axis travel is unbounded.
    const Proximity far = Shape(sq(0, 0, 10, 10)).distance(Shape(sq(600010, 0, 600020, 10)));
    ASSERT_TRUE(far.is_separated());
    EXPECT_EQ(far.axis_distances().x, kInf);
    // A gap of 500000, under that limit, is measured to within 1e-3.
    const Proximity near_limit = Shape(sq(0, 0, 10, 10)).distance(Shape(sq(500010, 0, 500020, 10)));
    EXPECT_NEAR(near_limit.axis_distances().x, 500000, 1e-3);
}

// The doubling cast tests 32 and 64 and steps over a 10-deep obstacle whose
// near side is 40 away; the first contact must still be found.
TEST(Proximity, CastFindsThinObstacles) {
    const Rectangle a({0, 0}, {10, 10});
    const Rectangle b({50, 0}, {60, 10});
    // cast_axis moves a along +x until it overlaps b; the answer lies just past the contact at 40,
    // in (40, 40.0001].
    const double t = gjk::cast_axis(gjk::RectView{a.aabb()}, gjk::RectView{b.aabb()}, {1, 0});
    EXPECT_GT(t, 40.0);
    EXPECT_LE(t, 40.0001);
    // Grazing along an edge line never overlaps.
    const Rectangle c({50, 10}, {60, 20});
    EXPECT_EQ(gjk::cast_axis(gjk::RectView{a.aabb()}, gjk::RectView{c.aabb()}, {1, 0}), kInf);
    // Behind the mover: never met.
    EXPECT_EQ(gjk::cast_axis(gjk::RectView{b.aabb()}, gjk::RectView{a.aabb()}, {1, 0}), kInf);
}

TEST(Proximity, ConcaveAndPaths) {
    const Polygon L = P({{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}});
    const Polygon small_L = P({{3, 3}, {5, 3}, {5, 4}, {4, 4}, {4, 5}, {3, 5}});
    EXPECT_FALSE(Shape(L).intersects(Shape(small_L)));
    EXPECT_FALSE(Shape(small_L).intersects(Shape(L)));
    // small_L sits in L's inner corner, 1 from each arm: its side at x 3 faces the arm ending at x
    // 2, and its side at y 3 faces the arm ending at y 2. The concave pair is therefore separated
    // by exactly 1.
    const Proximity p = Shape(L).distance(Shape(small_L));
    ASSERT_TRUE(p.is_separated());
    EXPECT_NEAR(p.distance(), 1.0, 1e-9);
    // A square in the notch, then one overlapping an arm's triangle.
    EXPECT_TRUE(Shape(L).distance(R(4, 4, 6, 6)).is_separated());
    // (1, 4)-(6, 6) overlaps the vertical arm, which covers x 0..2, and the answer must not depend
    // on argument order.
    EXPECT_TRUE(Shape(L).distance(R(1, 4, 6, 6)).is_intersecting());
    EXPECT_TRUE(R(1, 4, 6, 6).distance(Shape(L)).is_intersecting());

    // A width-2 path along y 5 from x -10 to 30 crosses the whole rectangle.
    const Shape path(Path({{-10, 5}, {30, 5}}, 2, EndStyle::Butt));
    EXPECT_TRUE(path.intersects(R(0, 0, 10, 10)));
    EXPECT_TRUE(R(0, 0, 10, 10).intersects(path));
    EXPECT_TRUE(path.distance(R(0, 0, 10, 10)).is_intersecting());
    const Shape dot(Path({{5, 5}}, 2, EndStyle::Butt));
    EXPECT_FALSE(dot.intersects(R(0, 0, 10, 10)));
    EXPECT_TRUE(dot.distance(R(0, 0, 10, 10)).is_separated());  // no segments: nothing measured
    // A round-ended path is measured through its stadium.
    const Shape round(Path({{0, 20}, {10, 20}}, 4, EndStyle::Round));
    // The cap of radius 2 reaches x 12 and the rectangle starts at x 20, so the gap is 8. The
    // vertical butt path covering x 10..12 overlaps that cap.
    const Proximity pr = round.distance(R(20, 18, 30, 22));
    ASSERT_TRUE(pr.is_separated());
    EXPECT_NEAR(pr.distance(), 8.0, 1e-6);
    EXPECT_TRUE(round.intersects(Shape(Path({{11, 10}, {11, 30}}, 2, EndStyle::Butt))));
    // Empty polygons are nothing, not a point at the origin.
    const Shape empty_poly(Polygon(std::vector<Vertex>{}));
    EXPECT_TRUE(empty_poly.distance(R(-1, -1, 1, 1)).is_separated());
    EXPECT_EQ(empty_poly.distance(R(-1, -1, 1, 1)).distance(), Proximity::kMax);
}

TEST(Proximity, BoundaryDistance) {
    Boundary empty;
    Boundary one = Boundary::from_shapes({R(0, 0, 10, 10)});
    // An empty boundary reports the largest finite double as its distance and an infinite axis
    // distance.
    EXPECT_EQ(empty.distance(one).distance(), 1.7976931348623157e308);
    EXPECT_EQ(one.distance(empty).axis_distances().x, kInf);

    // Obstacles on both sides of the mover along x: each direction keeps its
    // own first contact.
    Boundary obstacles = Boundary::from_shapes({R(30, 0, 40, 10), R(-25, 0, -15, 10), R(0, 50, 10, 60)});
    // The mover is (0, 0)-(10, 10), with gaps of 20 to the right, 15 to the left and 40 above. The
    // nearest obstacle, on the left, sets distance 15 and separation (-15, 0). axis_distances
    // keeps the nearer x contact with its sign, -15 rather than +20.
    const Proximity p = one.distance(obstacles);
    ASSERT_TRUE(p.is_separated());
    EXPECT_NEAR(p.distance(), 15.0, 1e-9);
    EXPECT_NEAR(p.separation().x, -15.0, 1e-9);
    EXPECT_NEAR(p.travel(Direction::PosX), 20.0, 2e-4);
    EXPECT_NEAR(p.travel(Direction::NegX), 15.0, 2e-4);
    EXPECT_NEAR(p.travel(Direction::PosY), 40.0, 2e-4);
    EXPECT_EQ(p.travel(Direction::NegY), kInf);
    EXPECT_NEAR(p.axis_distances().x, -15.0, 2e-4);  // the nearer contact on x, signed
    EXPECT_NEAR(p.axis_distances().y, 40.0, 2e-4);
    // Measuring from the obstacles swaps the roles, so the separation flips sign and the two x
    // travels trade directions.
    const Proximity back = obstacles.distance(one);
    ASSERT_TRUE(back.is_separated());
    EXPECT_NEAR(back.separation().x, 15.0, 1e-9);
    EXPECT_EQ(back.travel(Direction::PosX), p.travel(Direction::NegX));
    EXPECT_EQ(back.travel(Direction::NegX), p.travel(Direction::PosX));

    Boundary touching = Boundary::from_shapes({R(10, 0, 20, 10), R(100, 100, 110, 110)});
    // One obstacle sharing an edge makes the whole boundary touch, even though the other obstacle
    // is far away. One overlapping obstacle makes it intersect even beside a touching one.
    EXPECT_TRUE(one.distance(touching).is_touching());
    Boundary hit = Boundary::from_shapes({R(10, 0, 20, 10), R(5, 5, 6, 6)});
    EXPECT_TRUE(one.distance(hit).is_intersecting());
}

// ---- random convex pairs ----------------------------------------------------

std::vector<Vertex> convex_hull(std::vector<Vertex> pts) {
    // Monotone chain: sort by x then y, drop duplicates, then build the lower hull and the upper
    // hull. Points are popped while the turn is not strictly left, so collinear points are
    // dropped; the turn products are taken in int64. Fewer than three distinct points come back as
    // they are.
    std::sort(pts.begin(), pts.end(), [](Vertex a, Vertex b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return pts;
    const auto cross = [](Vertex o, Vertex a, Vertex b) {
        return int64_t(a.x - o.x) * (b.y - o.y) - int64_t(a.y - o.y) * (b.x - o.x);
    };
    std::vector<Vertex> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], pts[i - 1]) <= 0) --k;
        h[k++] = pts[i - 1];
    }
    // The last point pushed is the first point again, so it is cut. The hull runs
    // counter-clockwise.
    h.resize(k - 1);
    return h;
}

Polygon random_convex(std::mt19937& rng, int range, int dx, int dy) {
    // Draws 3 to 8 points in [0, range], shifted by (dx, dy), and retries until the hull has at
    // least three corners.
    for (;;) {
        std::uniform_int_distribution<int> c(0, range);
        std::vector<Vertex> pts;
        const int n = 3 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) pts.push_back({c(rng) + dx, c(rng) + dy});
        auto h = convex_hull(pts);
        if (h.size() < 3) continue;
        if (rng() % 2) std::reverse(h.begin(), h.end());  // both windings
        // The midpoint of the first edge is inserted only when its coordinates are integers: for
        // example, (0, 0)-(4, 2) gains (2, 1). Otherwise the hull is left as it is.
        if (rng() % 3 == 0) {                              // a collinear extra vertex on one edge
            const Vertex a = h[0], b = h[1];
            if ((a.x + b.x) % 2 == 0 && (a.y + b.y) % 2 == 0) h.insert(h.begin() + 1, {(a.x + b.x) / 2, (a.y + b.y) / 2});
        }
        return Polygon(h);
    }
}

double intersection_area(const Polygon& a, const Polygon& b) {
    auto r = intersection_f64(std::vector<PolygonF64>{PolygonF64::from_polygon(a)},
                              std::vector<PolygonF64>{PolygonF64::from_polygon(b)});
    // The winding of the boolean result can vary, so absolute signed areas are summed. A positive
    // total means real overlap, not just contact.
    double s = 0;
    for (const PolygonF64& p : r.value()) s += std::fabs(p.signed_area());
    return s;
}

double seg_point(Vector2 a, Vector2 b, Vector2 p) {
    const Vector2 e = b - a;
    const double ee = e.dot(e);
    // Projects p onto the segment and clamps the parameter to [0, 1]; a zero-length segment
    // measures to its single point a.
    const double t = ee > 0 ? std::clamp((p - a).dot(e) / ee, 0.0, 1.0) : 0.0;
    return (a + e * t - p).length();
}

// The smallest endpoint-to-segment distance over all edge pairs, taken both ways. It ignores
// interiors, so the tests rely on it only when the exact overlap area is zero.
double brute_distance(const Polygon& a, const Polygon& b) {
    double best = INFINITY;
    const auto& va = a.vertices();
    const auto& vb = b.vertices();
    for (size_t i = 0; i < va.size(); ++i)
        for (size_t j = 0; j < vb.size(); ++j) {
            const Vector2 a0 = Vector2::from(va[i]), a1 = Vector2::from(va[(i + 1) % va.size()]);
            const Vector2 b0 = Vector2::from(vb[j]), b1 = Vector2::from(vb[(j + 1) % vb.size()]);
            best = std::min({best, seg_point(a0, a1, b0), seg_point(a0, a1, b1), seg_point(b0, b1, a0),
                             seg_point(b0, b1, a1)});
        }
    return best;
}

// Independent first contact along +x: vertex rays against edges, both ways.
double brute_contact_x(const Polygon& a, const Polygon& b) {
    double best = INFINITY;
    const auto rays = [&](const Polygon& from, const Polygon& to, double sign) {
        const auto& vt = to.vertices();
        for (Vertex v : from.vertices()) {
            for (size_t j = 0; j < vt.size(); ++j) {
                const Vector2 p = Vector2::from(vt[j]), q = Vector2::from(vt[(j + 1) % vt.size()]);
                const double y = v.y;
                // Edges wholly above or wholly below the vertex's horizontal line cannot be hit.
                if ((p.y - y) * (q.y - y) > 0) continue;
                double x;
                // A horizontal edge lying on the line is met at its nearer end in the direction of
                // motion.
                if (p.y == q.y) {
                    if (p.y != y) continue;
                    x = sign > 0 ? std::min(p.x, q.x) : std::max(p.x, q.x);
                } else {
                    x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
                }
                // sign turns b's leftward rays into distances travelled by a, and only hits at or
                // ahead of the vertex count. Example: vertex (0, 5) against edge (10, 0)-(10, 10)
                // gives t = 10.
                const double t = sign * (x - v.x);
                if (t >= 0) best = std::min(best, t);
            }
        }
    };
    rays(a, b, 1.0);   // a's vertices moving +x onto b's edges
    rays(b, a, -1.0);  // b's vertices moving -x onto a's edges
    return best;
}

// The doubling-and-bisection cast, as a yardstick.
double doubling_cast(const Polygon& a, const Polygon& b) {
    const auto hit = [&](double t) {
        return gjk::convex_intersects(gjk::IntPolyView{a.vertices(), {t, 0}}, gjk::IntPolyView{b.vertices()});
    };
    // Starts at 0.5 and doubles while the shifted a does not overlap b, giving up once past
    // 500000; lo keeps the last clear offset. Up to 20 halvings then narrow [lo, hi] to within EPS
    // and return hi, an overlapping offset. Doubling can step over an obstacle thinner than the
    // current step.
    double t = 0.5, lo = 0;
    while (!hit(t)) {
        if (t > 500000) return INFINITY;
        lo = t;
        t *= 2;
    }
    double hi = t;
    for (int k = 0; k < 20; ++k) {
        if (hi - lo < EPS) return hi;
        const double mid = (lo + hi) / 2;
        (hit(mid) ? hi : lo) = mid;
    }
    return hi;
}

TEST(ProximityProperty, IntersectsMatchesExactArea) {
    std::mt19937 rng(99);
    int hits = 0, touching = 0;
    for (int k = 0; k < 3000; ++k) {
        const Polygon a = random_convex(rng, 8, 0, 0);
        const Polygon b = random_convex(rng, 8, static_cast<int>(rng() % 9), static_cast<int>(rng() % 9));
        // Offsets of 0 to 8 on an 8 by 8 grid make overlaps and exact contacts common. The area
        // test is the reference for intersects in both argument orders and for the Proximity kind.
        const bool exact = intersection_area(a, b) > 0;
        const bool gjk_ab = Shape(a).intersects(Shape(b));
        ASSERT_EQ(gjk_ab, exact) << k;
        ASSERT_EQ(Shape(b).intersects(Shape(a)), exact) << k;
        const Proximity p = Shape(a).distance(Shape(b));
        ASSERT_EQ(p.is_intersecting(), exact) << k;
        // With no overlap, a brute distance of zero means the pair shares boundary, which must be
        // reported as touching.
        if (!exact && brute_distance(a, b) == 0) {
            ++touching;
            ASSERT_TRUE(p.is_touching()) << k;
        }
        hits += exact;
    }
    // The counts confirm that both overlapping and touching pairs actually occurred.
    EXPECT_GT(hits, 300);
    EXPECT_GT(touching, 30);
    // A shape always intersects itself (rectangles included: their support
    // points line up with the origin, the two-point degenerate case).
    for (int k = 0; k < 300; ++k) {
        const Polygon a = random_convex(rng, 50, -25, -25);
        ASSERT_TRUE(Shape(a).intersects(Shape(a)));
        ASSERT_TRUE(Shape(a).distance(Shape(a)).is_intersecting());
        const int x = static_cast<int>(rng() % 50), y = static_cast<int>(rng() % 50);
        const Shape r = R(x, y, x + 1 + static_cast<int>(rng() % 9), y + 1 + static_cast<int>(rng() % 9));
        ASSERT_TRUE(gjk::convex_intersects(gjk::RectView{r.aabb()}, gjk::RectView{r.aabb()}));
        ASSERT_TRUE(r.distance(r).is_intersecting());
        const Shape path(Path({{x, y}, {x + 7, y + 3}, {x, y + 9}}, 2, EndStyle::Round));
        ASSERT_TRUE(path.intersects(path));
    }
}

TEST(ProximityProperty, DistanceAndCastOfSeparatedPairs) {
    std::mt19937 rng(5);
    int compared_casts = 0;
    for (int k = 0; k < 1500; ++k) {
        const Polygon a = random_convex(rng, 30, 0, 0);
        // b starts 10 to 69 to the right of a and -25 to 24 up. Some pairs overlap and are
        // skipped, and many lie ahead of a along +x.
        const Polygon b = random_convex(rng, 30, 10 + static_cast<int>(rng() % 60), static_cast<int>(rng() % 50) - 25);
        if (intersection_area(a, b) > 0) continue;
        const double want = brute_distance(a, b);
        const Proximity p = Shape(a).distance(Shape(b));
        // Pairs closer than EPS count as touching rather than separated.
        if (want < EPS) {
            ASSERT_TRUE(p.is_touching()) << k;
            continue;
        }
        ASSERT_TRUE(p.is_separated()) << k;
        ASSERT_NEAR(p.distance(), want, 1e-4) << k;
        // The axis cast: the first contact within EPS, and the doubling cast's
        // answer wherever that one is right.
        const double contact = brute_contact_x(a, b);
        const double travel = p.travel(Direction::PosX);
        if (std::isinf(contact)) {
            ASSERT_TRUE(std::isinf(travel) || travel > 0) << k;
            continue;
        }
        if (std::isinf(travel)) {
            // Only a grazing contact (no overlap ever) may give +inf.
            ASSERT_FALSE(gjk::convex_intersects(gjk::IntPolyView{a.vertices(), {contact + 1e-3, 0}},
                                                gjk::IntPolyView{b.vertices()}))
                << k;
            continue;
        }
        // Otherwise the cast must land at the contact or just past it, within EPS.
        ASSERT_GE(travel, contact - 1e-9) << k;
        ASSERT_LE(travel, contact + EPS + 1e-9) << k;
        const double doubled = doubling_cast(a, b);
        // The doubling cast is compared only where it found the true contact within 3e-4, since it
        // can step over the first contact.
        if (doubled <= contact + 3e-4) {
            ASSERT_NEAR(travel, doubled, 3e-4) << k;
            ++compared_casts;
        }
    }
    EXPECT_GT(compared_casts, 200);
}

TEST(ProximityProperty, DistanceIsMirrored) {
    std::mt19937 rng(17);
    // Draws a rectangle, a random convex polygon, a fixed L, or a three-vertex path with round or
    // square ends, placed in a 40 by 40 square shifted right by dx.
    const auto random_shape = [&](int dx) -> Shape {
        const int x = dx + static_cast<int>(rng() % 40), y = static_cast<int>(rng() % 40);
        switch (rng() % 4) {
            case 0: return R(x, y, x + 1 + static_cast<int>(rng() % 15), y + 1 + static_cast<int>(rng() % 15));
            case 1: return Shape(random_convex(rng, 15, x, y));
            case 2: return Shape(P({{x, y}, {x + 12, y}, {x + 12, y + 4}, {x + 4, y + 4}, {x + 4, y + 12}, {x, y + 12}}));
            default:
                return Shape(Path({{x, y}, {x + static_cast<int>(rng() % 20), y + 5}, {x + 3, y + 15}}, 2,
                                  rng() % 2 ? EndStyle::Round : EndStyle::Square));
        }
    };
    int separated = 0;
    for (int k = 0; k < 800; ++k) {
        const Shape a = random_shape(0), b = random_shape(static_cast<int>(rng() % 60));
        // Kind and intersects must agree in both orders. For separated pairs, the distance must
        // match and the separation must flip sign. Travel from a in one direction must equal
        // travel from b in the opposite direction: both infinite, or within 2.5e-4.
        const Proximity ab = a.distance(b), ba = b.distance(a);
        ASSERT_EQ(ab.kind(), ba.kind()) << k;
        ASSERT_EQ(a.intersects(b), b.intersects(a)) << k;
        if (!ab.is_separated()) continue;
        ++separated;
        ASSERT_NEAR(ab.distance(), ba.distance(), 1e-6) << k;
        ASSERT_NEAR(ab.separation().x, -ba.separation().x, 1e-6) << k;
        ASSERT_NEAR(ab.separation().y, -ba.separation().y, 1e-6) << k;
        for (auto [d, opposite] : {std::pair{Direction::PosX, Direction::NegX}, std::pair{Direction::PosY, Direction::NegY}}) {
            const double t1 = ab.travel(d), t2 = ba.travel(opposite);
            if (std::isinf(t1) || std::isinf(t2))
                ASSERT_EQ(t1, t2) << k;
            else
                ASSERT_NEAR(t1, t2, 2.5e-4) << k;
        }
    }
    EXPECT_GT(separated, 200);
}

}  // namespace
