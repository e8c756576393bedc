// A box-shaped polygon is held in its compact form, and nothing a caller
// reads tells it apart from the polygon of its vertex list.
#include <gtest/gtest.h>

#include <vector>

#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/shape.hpp"

using namespace qel::geo;

namespace {

// Every way a box can be listed: four start corners, either direction, with
// or without the closing point, of the box (-3, 5)-(40, 9).
std::vector<std::vector<Vertex>> all_box_listings() {
    const std::vector<Vertex> ccw{{-3, 5}, {40, 5}, {40, 9}, {-3, 9}};
    std::vector<std::vector<Vertex>> out;
    for (int start = 0; start < 4; ++start) {
        for (int dir : {1, 3}) {
            std::vector<Vertex> v;
            for (int k = 0; k < 4; ++k) v.push_back(ccw[(start + dir * k) % 4]);
            out.push_back(v);
            v.push_back(v.front());
            out.push_back(v);
        }
    }
    return out;
}

// The polygon of the same list built the way every other polygon is: a
// list that no box form takes (a repeated first vertex in front).
void expect_same_as_list(const Polygon& p, const std::vector<Vertex>& v) {
    EXPECT_EQ(p.vertex_count(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(p.vertex(i), v[i]);
    std::vector<Vertex> appended{{1, 1}};
    p.append_vertices(appended);
    EXPECT_EQ(std::vector<Vertex>(appended.begin() + 1, appended.end()), v);
    EXPECT_EQ(p.aabb(), AABB::from_vertices(v));
    EXPECT_EQ(p.kind(), PolygonKind::Convex);
    EXPECT_TRUE(p.pieces().empty());
    const PolygonF64 f = PolygonF64::from_polygon(p);
    ASSERT_EQ(f.vertices().size(), v.size());
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(f.vertices()[i], Vector2::from(v[i]));
    EXPECT_EQ(f.kind(), PolygonKind::Convex);
    EXPECT_EQ(p.vertices(), v);
}

TEST(PolygonBoxForm, EveryListingOfABoxReadsBackAsGiven) {
    const auto listings = all_box_listings();
    ASSERT_EQ(listings.size(), 16u);
    for (const auto& v : listings) {
        SCOPED_TRACE(::testing::PrintToString(v));
        const Polygon from_vector(v);
        const Polygon from_span{std::span<const Vertex>(v)};
        EXPECT_TRUE(from_vector.is_box_form());
        EXPECT_TRUE(from_span.is_box_form());
        // A copy made before the list is built reads the same on its own.
        const Polygon copy = from_vector;
        expect_same_as_list(from_vector, v);
        EXPECT_FALSE(from_vector.is_box_form());  // the list is built now
        expect_same_as_list(copy, v);
        expect_same_as_list(from_span, v);
    }
}

TEST(PolygonBoxForm, ListsThatAreNotABoxKeepTheirVertexList) {
    const std::vector<std::vector<Vertex>> cases = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {0, 0}},  // six points
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {10, 0}},         // fifth is not the first
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},                  // a bow tie of the corners
        {{0, 0}, {10, 0}, {0, 10}, {10, 10}},                  // crossing
        {{0, 0}, {0, 0}, {10, 10}, {0, 10}},                   // repeated corner
        {{0, 0}, {10, 0}, {10, 0}, {0, 0}},                    // zero height
        {{5, 0}, {5, 0}, {5, 9}, {5, 9}, {5, 0}},              // zero width
        {{0, 0}, {10, 0}, {10, 10}},                           // three corners
        {{0, 0}, {10, 1}, {10, 10}, {0, 10}},                  // not axis-aligned
    };
    for (const auto& v : cases) {
        SCOPED_TRACE(::testing::PrintToString(v));
        const Polygon p(v);
        EXPECT_FALSE(p.is_box_form());
        EXPECT_EQ(p.vertices(), v);
        EXPECT_EQ(p.vertex_count(), v.size());
        EXPECT_EQ(p.aabb(), AABB::from_vertices(v));
        EXPECT_EQ(p.kind(), is_convex_vertex_list(v) ? PolygonKind::Convex : PolygonKind::Concave);
    }
}

TEST(PolygonBoxForm, TransformAndRectangleConversionKeepTheOrder) {
    for (const auto& v : all_box_listings()) {
        for (Orientation o : {Orientation::R0, Orientation::R90, Orientation::MX, Orientation::MX270}) {
            const Translate t{7, -11, o};
            const Shape moved = Shape(Polygon(v)).transform(t);
            ASSERT_TRUE(moved.is_polygon());
            std::vector<Vertex> expected;
            for (Vertex p : v) expected.push_back(t.apply(p));
            EXPECT_TRUE(moved.polygon()->is_box_form());
            EXPECT_EQ(moved.polygon()->vertices(), expected);
            EXPECT_EQ(moved.aabb(), AABB::from_vertices(expected));
        }
    }
    const Polygon r = Rectangle({2, 3}, {8, 4}).to_polygon();
    EXPECT_TRUE(r.is_box_form());
    EXPECT_EQ(r.vertices(), (std::vector<Vertex>{{2, 3}, {8, 3}, {8, 4}, {2, 4}}));
    // A rectangle with swapped corners has an empty box; its corner list is
    // the box (2, 3)-(8, 4) listed from the far corner, and reads back so.
    const Polygon swapped = Rectangle({8, 4}, {2, 3}).to_polygon();
    EXPECT_EQ(swapped.vertices(), (std::vector<Vertex>{{8, 4}, {2, 4}, {2, 3}, {8, 3}}));
}

}  // namespace
