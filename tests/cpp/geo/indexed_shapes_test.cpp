// The indexed shape list against the plain scans it replaces: the touching
// query against a loop over every box, and distance_from against
// Boundary::distance of the same shapes (every pair, in order).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/indexed_shapes.hpp"

using namespace qel::geo;

namespace {

Shape random_shape(std::mt19937& rng, int extent, int max_size) {
    std::uniform_int_distribution<int> pos(-extent, extent), size(1, max_size), kind(0, 9);
    const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    switch (kind(rng)) {
        case 0:  // an L (concave, measured through its triangles)
            return Shape(Polygon(std::vector<Vertex>{
                {x, y}, {x + w, y}, {x + w, y + h / 2 + 1}, {x + w / 2 + 1, y + h / 2 + 1}, {x + w / 2 + 1, y + h}, {x, y + h}}));
        case 1:  // a triangle
            return Shape(Polygon(std::vector<Vertex>{{x, y}, {x + w, y}, {x, y + h}}));
        case 2:  // a jogged wire
            return Shape(Path({{x, y}, {x + w, y}, {x + w, y + h}}, 1 + w % 7, EndStyle::Square));
        default:
            return Shape(Rectangle({x, y}, {x + w, y + h}));
    }
}

void expect_same(const Proximity& got, const Proximity& want, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.kind(), want.kind());
    if (!want.is_separated()) return;
    EXPECT_EQ(got.distance(), want.distance());
    EXPECT_EQ(got.separation(), want.separation());
    for (Direction d : {Direction::PosX, Direction::NegX, Direction::PosY, Direction::NegY})
        EXPECT_EQ(got.travel(d), want.travel(d));
    if (std::isfinite(want.axis_distances().x)) EXPECT_EQ(got.axis_distances().x, want.axis_distances().x);
    if (std::isfinite(want.axis_distances().y)) EXPECT_EQ(got.axis_distances().y, want.axis_distances().y);
    EXPECT_EQ(std::isfinite(got.axis_distances().x), std::isfinite(want.axis_distances().x));
    EXPECT_EQ(std::isfinite(got.axis_distances().y), std::isfinite(want.axis_distances().y));
}

TEST(IndexedShapes, TouchingMatchesAFullScan) {
    std::mt19937 rng(7);
    IndexedShapes idx;
    std::vector<Shape> all;
    for (int i = 0; i < 3000; ++i) {
        all.push_back(random_shape(rng, 5000, 300));
        idx.push(all.back());
    }
    for (int q = 0; q < 200; ++q) {
        const AABB box = random_shape(rng, 5000, 800).aabb();
        std::vector<uint32_t> got;
        idx.touching(box, got);
        std::sort(got.begin(), got.end());
        std::vector<uint32_t> want;
        for (uint32_t i = 0; i < all.size(); ++i)
            if (all[i].aabb().overlaps(box)) want.push_back(i);
        ASSERT_EQ(got, want);
    }
}

// Dense and sparse sets, footprints of every kind, placed anywhere
// (overlapping, touching, far outside the set).
TEST(IndexedShapes, DistanceFromMatchesTheFullFold) {
    struct Case {
        int count, extent, max_size;
    };
    for (const Case c : {Case{400, 2000, 150}, Case{60, 20000, 400}, Case{1500, 3000, 60}}) {
        std::mt19937 rng(c.count);
        IndexedShapes idx;
        std::vector<Shape> all;
        for (int i = 0; i < c.count; ++i) {
            all.push_back(random_shape(rng, c.extent, c.max_size));
            idx.push(all.back());
        }
        const Boundary plain = Boundary::from_shapes(all);
        int separated = 0;
        for (int q = 0; q < 150; ++q) {
            Boundary footprint;
            footprint.push(random_shape(rng, c.extent + c.extent / 2, c.max_size));
            const Proximity want = footprint.distance(plain);
            separated += want.is_separated();
            expect_same(idx.distance_from(footprint.shapes()[0]), want, "random footprint");
        }
        EXPECT_GT(separated, 20);  // the interesting branch was exercised
    }
}

TEST(IndexedShapes, EmptyAndTouchingCases) {
    IndexedShapes idx;
    const Shape a(Rectangle({0, 0}, {10, 10}));
    const Proximity none = idx.distance_from(a);
    ASSERT_TRUE(none.is_separated());
    EXPECT_EQ(none.distance(), Proximity::kMax);

    idx.push(Shape(Rectangle({10, 0}, {20, 10})));  // shares an edge
    EXPECT_TRUE(idx.distance_from(a).is_touching());
    idx.push(Shape(Rectangle({5, 5}, {6, 6})));  // inside
    EXPECT_TRUE(idx.distance_from(a).is_intersecting());
}

// An obstacle beyond the cast limit along the axis is never met, while a
// nearer one on the other side of the axis is; the two directions do not
// mix.
TEST(IndexedShapes, TravelKeepsEachDirectionApart) {
    IndexedShapes idx;
    idx.push(Shape(Rectangle({40, 0}, {50, 10})));     // 30 to the right
    idx.push(Shape(Rectangle({-25, 0}, {-15, 10})));   // 15 to the left
    idx.push(Shape(Rectangle({0, 900000}, {10, 900010})));  // far above
    const Proximity p = idx.distance_from(Shape(Rectangle({0, 0}, {10, 10})));
    ASSERT_TRUE(p.is_separated());
    EXPECT_NEAR(p.travel(Direction::PosX), 30.0, 1e-3);
    EXPECT_NEAR(p.travel(Direction::NegX), 15.0, 1e-3);
    EXPECT_EQ(p.travel(Direction::PosY), Proximity::kInf);
    EXPECT_EQ(p.travel(Direction::NegY), Proximity::kInf);
    EXPECT_NEAR(p.distance(), 15.0, 1e-3);
}

}  // namespace
