// Keep-out boundaries: push, merge, expand, compaction (against the plain
// procedure on random inputs).
#include <gtest/gtest.h>

#include <numbers>
#include <random>

#include "compaction_reference.hpp"
#include "geo/boundary.hpp"

using namespace qel::geo;

namespace {

Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }

bool same_shape(const Shape& a, const Shape& b) {
    if (a.value().index() != b.value().index()) return false;
    if (a.is_rectangle())
        return a.rectangle()->lower_left == b.rectangle()->lower_left &&
               a.rectangle()->upper_right == b.rectangle()->upper_right;
    if (a.is_polygon()) return a.polygon()->vertices() == b.polygon()->vertices();
    return a.path()->vertices() == b.path()->vertices() && a.path()->width() == b.path()->width();
}

void expect_same_list(const std::vector<Shape>& got, const std::vector<Shape>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(same_shape(got[i], want[i])) << what << " at " << i;
}

double area(const std::vector<Vertex>& v) {
    double a = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Vertex p = v[i], q = v[(i + 1) % v.size()];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a / 2;
}

TEST(Boundary, PushAndEmptyBox) {
    Boundary b;
    EXPECT_EQ(b.aabb(), AABB::empty());
    b.push(R(0, 0, 10, 10));
    EXPECT_EQ(b.aabb(), (AABB{{0, 0}, {10, 10}}));
    b.push(Shape(Path({{20, 0}, {30, 0}}, 4, EndStyle::Butt)));
    EXPECT_EQ(b.aabb(), (AABB{{0, -2}, {32, 10}}));
    EXPECT_EQ(b.size(), 2u);
}

TEST(Boundary, CompactionCases) {
    struct Case {
        const char* name;
        std::vector<Shape> in;
        std::vector<int> kinds;  // 0 rectangle, 1 polygon, 2 path; order of the result
        AABB box;
    };
    const Path path({{100, 100}, {200, 100}}, 2, EndStyle::Butt);
    const Case cases[] = {
        {"shared edge", {R(0, 0, 10, 10), R(10, 0, 20, 10)}, {1}, {{0, 0}, {20, 10}}},
        {"apart", {R(0, 0, 10, 10), R(20, 20, 30, 30)}, {0, 0}, {{0, 0}, {30, 30}}},
        {"L and far", {R(0, 0, 10, 2), R(0, 0, 2, 10), R(100, 100, 110, 110)}, {0, 1}, {{0, 0}, {110, 110}}},
        {"ring", {R(0, 0, 30, 10), R(0, 20, 30, 30), R(0, 0, 10, 30), R(20, 0, 30, 30)}, {1, 1}, {{0, 0}, {30, 30}}},
        {"path untouched", {Shape(path), R(90, 90, 210, 110), R(0, 0, 1, 1)}, {2, 0, 0}, {{0, 0}, {210, 110}}},
        // Boxes overlap, shapes don't: two polygons after the union.
        {"diagonal triangles",
         {Shape(Polygon(std::vector<Vertex>{{0, 0}, {10, 0}, {0, 10}})),
          Shape(Polygon(std::vector<Vertex>{{10, 10}, {10, 2}, {2, 10}}))},
         {1, 1},
         {{0, 0}, {10, 10}}},
    };
    for (const Case& c : cases) {
        Boundary b = Boundary::from_shapes(c.in);
        b.compact();
        ASSERT_EQ(b.size(), c.kinds.size()) << c.name;
        for (size_t i = 0; i < c.kinds.size(); ++i)
            EXPECT_EQ(static_cast<int>(b.shapes()[i].value().index()), c.kinds[i]) << c.name << " " << i;
        EXPECT_EQ(b.aabb(), c.box) << c.name;
        expect_same_list(b.shapes(), reference::compact(c.in), c.name);
    }
    // The ring: an outer contour and a hole contour, wound opposite.
    Boundary ring = Boundary::from_shapes(cases[3].in);
    ring.compact();
    const double a0 = area(ring.shapes()[0].polygon()->vertices()), a1 = area(ring.shapes()[1].polygon()->vertices());
    EXPECT_DOUBLE_EQ(std::max(std::fabs(a0), std::fabs(a1)), 900.0);
    EXPECT_DOUBLE_EQ(std::min(std::fabs(a0), std::fabs(a1)), 100.0);
    EXPECT_LT(a0 * a1, 0);
}

TEST(Boundary, DegeneratePolygonInClusterIsKeptAside) {
    // A 2-vertex polygon touching a rectangle: left out of the union, kept.
    const Shape seg(Polygon(std::vector<Vertex>{{5, 5}, {20, 20}}));
    const Shape pt(Polygon(std::vector<Vertex>{{10, 10}}));
    const std::vector<Shape> in{R(0, 0, 10, 10), seg, pt, R(8, 8, 12, 12)};
    Boundary b = Boundary::from_shapes(in);
    b.compact();
    expect_same_list(b.shapes(), reference::compact(in), "degenerate");
    size_t degenerate = 0, unions = 0;
    for (const Shape& s : b.shapes()) {
        ASSERT_TRUE(s.is_polygon());
        (s.polygon()->vertices().size() < 3 ? degenerate : unions)++;
    }
    EXPECT_EQ(degenerate, 2u);
    EXPECT_EQ(unions, 1u);
    EXPECT_EQ(b.aabb(), (AABB{{0, 0}, {20, 20}}));
    // Zero-area members vanish from the union; the box follows the result.
    Boundary flat = Boundary::from_shapes({R(0, 0, 10, 10), R(10, 0, 10, 30)});
    flat.compact();
    EXPECT_EQ(flat.aabb(), (AABB{{0, 0}, {10, 10}}));
}

TEST(Boundary, ExpandAndMerge) {
    Boundary b = Boundary::from_shapes({R(0, 0, 10, 10)});
    Boundary g = b.expand(5);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g.shapes()[0].rectangle()->lower_left, (Vertex{-5, -5}));
    EXPECT_EQ(g.aabb(), (AABB{{-5, -5}, {15, 15}}));
    EXPECT_TRUE(b.expand(-5).empty());
    EXPECT_EQ(b.expand(-5).aabb(), AABB::empty());

    // amount 0: an identical copy, even of overlapping shapes.
    Boundary overl = Boundary::from_shapes({R(0, 0, 10, 10), R(5, 5, 15, 15)});
    expect_same_list(overl.expand(0).shapes(), overl.shapes(), "expand 0");
    expect_same_list(overl.expand_round(0, 0.2).shapes(), overl.shapes(), "expand_round 0");

    // Paths survive unchanged; grown rectangles that now touch merge (the
    // order of a grown region is internal: look the pieces up by kind).
    const Shape path(Path({{100, 0}, {200, 0}}, 4, EndStyle::Round));
    const auto only = [](const Boundary& b, bool want_path) {
        std::vector<Shape> out;
        for (const Shape& s : b.shapes())
            if (s.is_path() == want_path) out.push_back(s);
        return out;
    };
    Boundary mixed = Boundary::from_shapes({R(0, 0, 10, 10), path, R(14, 0, 20, 10)});
    Boundary gm = mixed.expand(2);
    ASSERT_EQ(gm.size(), 2u);
    ASSERT_EQ(only(gm, true).size(), 1u);
    EXPECT_TRUE(same_shape(only(gm, true)[0], path));
    EXPECT_EQ(only(gm, false)[0].aabb(), (AABB{{-2, -2}, {22, 12}}));
    Boundary big = Boundary::from_shapes({R(0, 0, 100, 100), path, R(140, 0, 200, 100)});
    Boundary gr = big.expand_round(30, std::numbers::pi / 16);
    ASSERT_EQ(gr.size(), 2u);
    ASSERT_EQ(only(gr, true).size(), 1u);
    EXPECT_TRUE(same_shape(only(gr, true)[0], path));
    const Shape halo = only(gr, false)[0];
    EXPECT_EQ(halo.aabb(), (AABB{{-30, -30}, {230, 130}}));
    // Rounded corners: the box corner itself is outside the region's polygon.
    ASSERT_TRUE(halo.is_polygon());
    EXPECT_GT(halo.polygon()->vertices().size(), 8u);

    // merge appends copies (nothing is united) and grows the box.
    Boundary m1 = Boundary::from_shapes({R(0, 0, 10, 10)});
    m1.merge(Boundary::from_shapes({R(10, 0, 20, 10), R(50, 50, 60, 60)}));
    ASSERT_EQ(m1.size(), 3u);
    EXPECT_EQ(m1.aabb(), (AABB{{0, 0}, {60, 60}}));
    EXPECT_EQ(m1.merged().size(), 2u);
}

// Random boundaries of mixed shapes, dense enough to make chains of
// clusters, compared with the plain procedure: same shapes, same order.
// Also pushes more shapes into a compacted boundary and compacts again.
TEST(Boundary, IndexedCompactionMatchesReference) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 150; ++round) {
        const int n = 1 + static_cast<int>(rng() % (round < 100 ? 40 : 400));
        const int span = 20 + static_cast<int>(rng() % 400);
        std::uniform_int_distribution<int> pos(0, span), size(0, 12);
        const auto random_shape = [&]() -> Shape {
            const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            switch (rng() % 10) {
                case 0: return Shape(Path({{x, y}, {x + w, y + h}}, 2, EndStyle::Butt));
                case 1: return Shape(Polygon(std::vector<Vertex>{{x, y}, {x + w, y}, {x, y + h}}));
                case 2: return Shape(Polygon(std::vector<Vertex>{{x, y}, {x + w, y + h}}));  // degenerate
                case 3: return R(x + w, y, x, y + h);  // corners swapped: empty box
                default: return R(x, y, x + w, y + h);
            }
        };
        std::vector<Shape> in;
        for (int k = 0; k < n; ++k) in.push_back(random_shape());
        Boundary b = Boundary::from_shapes(in);
        b.compact();
        const std::vector<Shape> want = reference::compact(in);
        expect_same_list(b.shapes(), want, "round " + std::to_string(round));
        AABB box = AABB::empty();
        for (const Shape& s : want) box = AABB::unite(box, s.aabb());
        EXPECT_EQ(b.aabb(), box);
        // Incremental: a few pushes into the compacted boundary. The plain
        // procedure would fill a hole contour it meets again (it unites it as
        // a solid polygon); ours keeps holes as holes, so the exact list is
        // compared only where there is no hole (region_test.cpp compares the
        // rest as sets).
        if (b.has_holes()) continue;
        std::vector<Shape> more = b.shapes();
        const int extra = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < extra; ++k) {
            Shape s = random_shape();
            more.push_back(s);
            b.push(std::move(s));
        }
        b.compact();
        expect_same_list(b.shapes(), reference::compact(more), "incremental " + std::to_string(round));
        if (b.has_holes()) continue;
        // A copy carries on independently.
        Boundary c = b;
        c.push(R(0, 0, span, span));
        c.compact();
        std::vector<Shape> all = b.shapes();
        all.push_back(R(0, 0, span, span));
        expect_same_list(c.shapes(), reference::compact(all), "copy " + std::to_string(round));
    }
}

// A requested compaction runs on the next read or change with exactly the
// result of compacting at once: readers see it, a push lands after it, and
// a copy or a const reader settles it too.
TEST(Boundary, DeferredCompactionMatchesImmediate) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> pos(0, 200), size(1, 30);
    for (int round = 0; round < 40; ++round) {
        std::vector<Shape> in;
        for (int k = 0; k < 60; ++k) {
            const int x = pos(rng), y = pos(rng);
            in.push_back(R(x, y, x + size(rng), y + size(rng)));
        }
        Boundary now = Boundary::from_shapes(in), later = Boundary::from_shapes(in);
        now.compact();
        later.compact_later();
        EXPECT_TRUE(later.has_pending_compaction());
        const Boundary copy = later;  // carries the request
        EXPECT_EQ(copy.aabb(), now.aabb());
        expect_same_list(copy.shapes(), now.shapes(), "const copy " + std::to_string(round));
        // A push after the request: the request covers the earlier shapes only.
        const Shape extra = R(pos(rng), pos(rng), 250, 250);
        now.push(extra);
        later.push(extra);
        EXPECT_FALSE(later.has_pending_compaction());
        expect_same_list(later.shapes(), now.shapes(), "push " + std::to_string(round));
        now.compact();
        later.compact_later();
        expect_same_list(later.shapes(), now.shapes(), "second " + std::to_string(round));
        EXPECT_EQ(later.size(), now.size());
    }
}

}  // namespace
