#include <gtest/gtest.h>

#include "viewer/picking.hpp"
#include "viewer/snapping.hpp"

using namespace qel::viewer;
using qel::geo::Polygon;
using qel::geo::Rectangle;
using qel::geo::Shape;
using qel::geo::Vertex;

namespace {

// Zoom 1 with the world origin at screen (0, 1000): sx = x, sy = 1000 - y.
Viewport unit_view() {
    Viewport v;
    v.zoom = 1.0;
    v.offset = {0.0f, 1000.0f};
    return v;
}

DrawList one_rect() { return {{{1, 0}, Rectangle({100, 100}, {300, 200})}}; }

TEST(Snapping, VertexFirstThenEdgeWithinTheirRadii) {
    const Viewport v = unit_view();
    const DrawList items = one_rect();
    struct Case {
        Pos2 pointer;
        std::optional<Vertex> vertex;
        std::optional<Vertex> edge;
    };
    const Case cases[] = {
        // 9 px from the corner (300, 200), 3 px from the top side.
        {{300.0f - 8.485f, 800.0f - 3.0f}, Vertex{300, 200}, Vertex{292, 200}},
        // 12 px from every corner, 12 px above the top side: the side's nearest point.
        {{200.0f, 800.0f - 12.0f}, std::nullopt, Vertex{200, 200}},
        // 15 px from everything.
        {{200.0f, 800.0f - 15.0f}, std::nullopt, std::nullopt},
        // Exactly 10 px from a corner still snaps.
        {{90.0f, 900.0f}, Vertex{100, 100}, Vertex{100, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(snap_to_shape_vertex(items, v, c.pointer), c.vertex) << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(snap_to_shape_edge(items, v, c.pointer), c.edge) << c.pointer.x << "," << c.pointer.y;
    }
}

TEST(Snapping, NearestWinsEarlierOnTiesPathsAndPolygons) {
    const Viewport v = unit_view();
    // Two shapes with a common corner: the earlier entry wins the tie.
    DrawList items{{{1, 0}, Rectangle({0, 0}, {100, 100})}, {{2, 0}, Rectangle({100, 100}, {200, 200})}};
    EXPECT_EQ(snap_to_shape_vertex(items, v, {101.0f, 899.0f}), (Vertex{100, 100}));
    // A path snaps to its centre line; its last segment has no closing edge.
    DrawList path{{{1, 0}, qel::geo::Path({{0, 0}, {100, 0}, {100, 100}}, 20, qel::geo::EndStyle::Butt)}};
    EXPECT_EQ(snap_to_shape_vertex(path, v, {97.0f, 1000.0f - 97.0f}), (Vertex{100, 100}));
    EXPECT_EQ(snap_to_shape_edge(path, v, {50.0f, 1000.0f - 5.0f}), (Vertex{50, 0}));
    EXPECT_EQ(snap_to_shape_edge(path, v, {50.0f, 1000.0f - 52.0f}), std::nullopt);  // no 100,100 -> 0,0 edge
    // A polygon's closing edge counts; the edge point rounds halves away from zero.
    DrawList tri{{{1, 0}, Polygon(std::vector<Vertex>{{0, 0}, {101, 0}, {0, 101}})}};
    EXPECT_EQ(snap_to_shape_edge(tri, v, {-5.0f, 1000.0f - 50.0f}), (Vertex{0, 50}));
    // A zero-length edge takes no part: the two coincident vertices give no
    // edge, the others still do.
    DrawList degenerate{{{1, 0}, Polygon(std::vector<Vertex>{{0, 0}, {0, 0}, {200, 0}})}};
    EXPECT_EQ(snap_to_shape_edge(degenerate, v, {100.0f, 1000.0f - 4.0f}), (Vertex{100, 0}));
    DrawList point{{{1, 0}, Polygon(std::vector<Vertex>{{0, 0}, {0, 0}})}};
    EXPECT_EQ(snap_to_shape_edge(point, v, {1.0f, 999.0f}), std::nullopt);
}

TEST(Picking, SmallestBoxWinsPolygonsByOutline) {
    // An L-shaped polygon whose notch holds a small rectangle.
    const Polygon ell(std::vector<Vertex>{{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}});
    DrawList items{{{1, 0}, ell}, {{2, 0}, Rectangle({0, 0}, {300, 300})}, {{3, 0}, Rectangle({150, 150}, {180, 180})}};
    EXPECT_EQ(pick_shape(items, {50, 50}), 0u);    // inside the L
    EXPECT_EQ(pick_shape(items, {150, 150}), 2u);  // the small one, border included
    EXPECT_EQ(pick_shape(items, {190, 190}), 1u);  // in the L's box but outside its outline
    EXPECT_EQ(pick_shape(items, {100, 150}), 0u);  // on the L's inner edge
    EXPECT_EQ(pick_shape(items, {400, 400}), std::nullopt);
    // Equal boxes: the first in draw-list order.
    DrawList twins{{{1, 0}, Rectangle({0, 0}, {10, 10})}, {{2, 0}, Rectangle({0, 0}, {10, 10})}};
    EXPECT_EQ(pick_shape(twins, {5, 5}), 0u);
}

TEST(Picking, PolygonContainmentToleranceAndWinding) {
    const std::vector<Vertex> diamond{{0, -100}, {100, 0}, {0, 100}, {-100, 0}};
    EXPECT_TRUE(polygon_contains(diamond, {0, 0}));
    EXPECT_TRUE(polygon_contains(diamond, {50, 50}));   // on an edge
    EXPECT_FALSE(polygon_contains(diamond, {51, 51}));  // just outside
    // A clockwise polygon is inside by non-zero winding too.
    const std::vector<Vertex> cw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    EXPECT_TRUE(polygon_contains(cw, {5, 5}));
    // Coordinates near the i32 limits do not overflow.
    const std::vector<Vertex> big{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    EXPECT_TRUE(polygon_contains(big, {12345, -6789}));
}

}  // namespace

#include <random>

#include "viewer/draw_index.hpp"

namespace {

// The bucket grid against a plain scan: every entry whose box meets the
// query is among the candidates, in ascending order.
TEST(DrawIndex, CandidatesCoverEveryOverlapInOrder) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> pos(-50000, 50000), len(0, 600), big(0, 40000);
    DrawList items;
    for (int i = 0; i < 4000; ++i) {
        const int32_t x = pos(rng), y = pos(rng);
        const int32_t w = i % 50 == 0 ? big(rng) : len(rng), h = i % 70 == 0 ? big(rng) : len(rng);
        items.push_back({{1, 0}, Rectangle({x, y}, {x + w, y + h})});
    }
    items.push_back({{1, 0}, Rectangle({10, 10}, {0, 0})});  // an inverted (empty) box
    DrawIndex index;
    index.build(items);
    size_t answered = 0;
    for (int q = 0; q < 300; ++q) {
        const int32_t x = pos(rng), y = pos(rng), w = q % 3 == 0 ? 100 : 5000;
        const qel::geo::AABB r{{x, y}, {x + w, y + w}};
        const auto candidates = index.query(r);
        if (!candidates) continue;
        ++answered;
        EXPECT_TRUE(std::is_sorted(candidates->begin(), candidates->end()));
        for (uint32_t i = 0; i < items.size(); ++i)
            if (!items[i].box.is_empty() && items[i].box.overlaps(r))
                EXPECT_TRUE(std::binary_search(candidates->begin(), candidates->end(), i)) << q << " " << i;
    }
    EXPECT_GT(answered, 250u);
    // A view over everything is left to a plain scan.
    EXPECT_FALSE(index.query({{-60000, -60000}, {60000, 60000}}));
}

}  // namespace
