// A box-shaped polygon is held in its compact form, and nothing a caller
// reads tells it apart from the polygon of its vertex list.
#include <gtest/gtest.h>

#include <thread>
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
        EXPECT_TRUE(from_vector.is_box_form());  // the list is built beside the box
        expect_same_as_list(from_vector, v);     // and read back as built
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

// Worker threads read one library at once: the first vertices() of a box
// polygon and the first pieces() of a concave one race between readers.
// Every reader must see the complete list, and all of them the one list
// that was published. (Run under ThreadSanitizer to see the race itself.)
TEST(PolygonBoxForm, ReadersOnSeveralThreadsShareOneBuiltList) {
    const auto listings = all_box_listings();
    const std::vector<Vertex> concave{{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}};
    constexpr int kThreads = 8;
    constexpr std::size_t kPolygons = 4000;
    std::vector<Polygon> boxes, bends;
    for (std::size_t i = 0; i < kPolygons; ++i) {
        boxes.emplace_back(listings[i % listings.size()]);
        bends.emplace_back(concave);
    }
    std::vector<std::vector<const std::vector<Vertex>*>> seen(kThreads);
    std::vector<std::vector<const Polygon*>> pieces_seen(kThreads);
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&, t] {
            for (std::size_t i = 0; i < kPolygons; ++i) {
                // Half the threads walk backwards so that first reads collide
                // in the middle as well as at the start.
                const std::size_t k = t % 2 ? kPolygons - 1 - i : i;
                const std::vector<Vertex>& v = boxes[k].vertices();
                if (v != listings[k % listings.size()]) ++wrong[t];
                seen[t].push_back(&v);
                const std::span<const Polygon> p = bends[k].pieces();
                if (p.size() != concave.size() - 2) ++wrong[t];
                pieces_seen[t].push_back(p.data());
            }
        });
    }
    for (std::thread& r : readers) r.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
        for (std::size_t i = 0; i < kPolygons; ++i) {
            const std::size_t k = t % 2 ? kPolygons - 1 - i : i;
            const std::size_t k0 = kPolygons - 1 - k;  // where thread 1 saw polygon k
            EXPECT_EQ(seen[t][i], seen[0][k]) << "thread " << t << ", polygon " << k;
            EXPECT_EQ(pieces_seen[t][i], pieces_seen[0][k]);
            EXPECT_EQ(seen[t][i], seen[1][k0]);
        }
    }
    for (const Polygon& b : boxes) EXPECT_TRUE(b.is_box_form());
}

}  // namespace
