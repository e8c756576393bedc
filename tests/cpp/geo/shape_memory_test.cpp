// The stored size of shapes and the sharing behind Polygon and Path: every
// layer keeps each shape twice (its list and its keep-out boundary), so a
// rectangle must stay small and inline, and a copied polygon must share its
// data instead of duplicating it, while still behaving as an independent
// value.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/shape.hpp"

// Counts heap allocations of this test program, so that a test can show a
// piece of code allocates nothing. Everything else is forwarded unchanged.
namespace {
std::atomic<size_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace qel::geo;

namespace {

// Checked when this file compiles: a layer stores every shape twice.
static_assert(sizeof(Rectangle) == 16, "a rectangle is its two corners, nothing more");
static_assert(sizeof(Polygon) == 20, "a polygon is a box or a handle to shared vertex data, and a form byte");
static_assert(sizeof(Path) == 8, "a path is a handle to shared vertex data");
static_assert(sizeof(Shape) <= 24, "a shape is one of the three plus its tag");

// Concave (an L): it carries four triangle pieces.
const std::vector<Vertex> kL{{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};

std::vector<std::vector<Vertex>> piece_vertices(const Polygon& p) {
    std::vector<std::vector<Vertex>> out;
    for (const Polygon& t : p.pieces()) out.push_back(t.vertices());
    return out;
}

TEST(ShapeMemory, RectangleShapesAndPolygonCopiesDoNotAllocate) {
    const Shape poly{Polygon(kL)};
    const Shape path{Path({{0, 0}, {100, 0}}, 10, EndStyle::Round)};
    std::vector<Shape> list;
    list.reserve(8);
    const size_t before = g_allocations.load();
    list.emplace_back(Rectangle({0, 0}, {10, 10}));
    Shape r = list.back();
    r = r.transform({5, 5, Orientation::R90});
    list.push_back(r);
    list.push_back(poly);
    list.push_back(path);
    Shape moved = std::move(list[2]);
    list[2] = moved;
    const size_t allocated = g_allocations.load() - before;
    EXPECT_EQ(allocated, 0u);
    // The counter does see allocations: a new polygon makes some.
    const size_t before_polygon = g_allocations.load();
    const Polygon fresh(kL);
    EXPECT_GT(g_allocations.load(), before_polygon);
    EXPECT_EQ(list[1].aabb(), (AABB{{-5, 5}, {5, 15}}));
}

TEST(ShapeMemory, BoxPolygonsAllocateUntilTheirListIsAsked) {
    const std::vector<Vertex> closed{{0, 0}, {0, 7}, {9, 7}, {9, 0}, {0, 0}};
    std::vector<Shape> list;
    list.reserve(4);
    const size_t before = g_allocations.load();
    list.emplace_back(Polygon(std::span<const Vertex>(closed)));
    list.push_back(list.back().transform({3, 4, Orientation::R180}));
    list.emplace_back(Rectangle({1, 1}, {5, 5}).to_polygon());
    EXPECT_EQ(list[1].aabb(), (AABB{{-6, -3}, {3, 4}}));
    EXPECT_EQ(PolygonF64::from_polygon(*list[0].polygon()).vertices().size(), 5u);
    const size_t after_float = g_allocations.load();
    EXPECT_EQ(after_float - before, 1u);  // the float copy's own buffer only
    // Asking for the list builds it once, in the shape that was asked.
    EXPECT_EQ(list[0].polygon()->vertices(), closed);
    EXPECT_GT(g_allocations.load(), after_float);
    // Later calls read the same list; other polygons still hold none.
    const size_t after_list = g_allocations.load();
    EXPECT_EQ(&list[0].polygon()->vertices(), &list[0].polygon()->vertices());
    EXPECT_EQ(g_allocations.load(), after_list);
    EXPECT_TRUE(list[0].polygon()->is_box_form());
    // Moving the shape list keeps every list handed out valid.
    const std::vector<Vertex>* handed_out = &list[0].polygon()->vertices();
    std::vector<Shape> moved = std::move(list);
    EXPECT_EQ(&moved[0].polygon()->vertices(), handed_out);
}

TEST(ShapeMemory, CopiesShareDataButStayIndependentValues) {
    const Shape a{Polygon(kL)};
    Shape b = a;
    ASSERT_TRUE(b.is_polygon());
    EXPECT_EQ(b.polygon()->vertices().data(), a.polygon()->vertices().data());
    EXPECT_EQ(b.polygon()->pieces().data(), a.polygon()->pieces().data());

    // The boundary's copy of a pushed shape shares it too.
    Boundary boundary;
    boundary.push(a);
    EXPECT_EQ(boundary.shapes()[0].polygon()->vertices().data(), a.polygon()->vertices().data());

    const Shape pa{Path({{0, 0}, {50, 0}, {50, 50}}, 4, EndStyle::Square)};
    const Shape pb = pa;
    EXPECT_EQ(pb.path()->vertices().data(), pa.path()->vertices().data());

    // Reassigning or dropping the copy leaves the original whole.
    b = Shape(Rectangle({1, 1}, {2, 2}));
    boundary = Boundary();
    ASSERT_TRUE(a.is_polygon());
    EXPECT_EQ(a.polygon()->vertices(), kL);
    EXPECT_EQ(a.polygon()->kind(), PolygonKind::Concave);
    EXPECT_EQ(a.polygon()->pieces().size(), 4u);
    EXPECT_EQ(a.aabb(), (AABB{{0, 0}, {20, 20}}));
}

TEST(ShapeMemory, TransformAndOffsetLeaveSharedOriginalUnchanged) {
    const Shape original{Polygon(kL)};
    const Shape shared = original;
    const std::vector<std::vector<Vertex>> pieces = piece_vertices(*original.polygon());
    ASSERT_EQ(pieces.size(), 4u);
    struct Case { Translate t; int32_t grow; };
    const Case cases[] = {{{7, -3, Orientation::R0}, 2},
                          {{0, 0, Orientation::R90}, -1},
                          {{100, 100, Orientation::MX180}, 5}};
    for (const Case& c : cases) {
        const Shape moved = shared.transform(c.t);
        ASSERT_TRUE(moved.is_polygon());
        EXPECT_NE(moved.polygon()->vertices().data(), original.polygon()->vertices().data());
        EXPECT_EQ(moved.polygon()->vertices()[1], c.t.apply({20, 0}));
        const std::vector<Shape> grown = shared.offset(c.grow);
        EXPECT_FALSE(grown.empty());
        for (const Shape* s : {&original, &shared}) {
            EXPECT_EQ(s->polygon()->vertices(), kL);
            EXPECT_EQ(s->aabb(), (AABB{{0, 0}, {20, 20}}));
            EXPECT_EQ(piece_vertices(*s->polygon()), pieces);
        }
    }
    // The identity placement shares rather than copies.
    const Shape same = shared.transform({});
    EXPECT_EQ(same.polygon()->vertices().data(), original.polygon()->vertices().data());
    const Shape same_path = Shape(Path({{0, 0}, {9, 0}}, 2, EndStyle::Butt)).transform({});
    EXPECT_EQ(same_path.path()->vertices(), (std::vector<Vertex>{{0, 0}, {9, 0}}));
    // A rectangle with swapped corners is still made proper by it.
    const Shape proper = Shape(Rectangle({10, 10}, {0, 0})).transform({});
    EXPECT_EQ(proper.rectangle()->lower_left, (Vertex{0, 0}));
    EXPECT_EQ(proper.rectangle()->upper_right, (Vertex{10, 10}));
}

TEST(ShapeMemory, PieceOutlivesItsPolygon) {
    Polygon piece;
    std::vector<Vertex> expected;
    {
        const Polygon l(kL);
        ASSERT_FALSE(l.pieces().empty());
        piece = l.pieces()[2];
        expected = l.pieces()[2].vertices();
    }
    EXPECT_EQ(piece.vertices(), expected);
    EXPECT_EQ(piece.vertices().size(), 3u);
    EXPECT_TRUE(piece.is_convex());
    EXPECT_TRUE(piece.pieces().empty());
    EXPECT_EQ(piece.aabb(), AABB::from_vertices(expected));
}

TEST(ShapeMemory, DefaultAndMovedFromReadAsEmpty) {
    Polygon source(kL);
    const Polygon taken = std::move(source);
    Path path_source({{0, 0}, {10, 0}}, 6, EndStyle::Round);
    const Path path_taken = std::move(path_source);
    EXPECT_EQ(taken.vertices(), kL);
    EXPECT_EQ(path_taken.width(), 6);
    const Polygon empty_polygon;
    for (const Polygon* p : {&std::as_const(source), &empty_polygon}) {
        EXPECT_TRUE(p->vertices().empty());
        EXPECT_EQ(p->aabb(), AABB::empty());
        EXPECT_EQ(p->kind(), PolygonKind::Convex);
        EXPECT_TRUE(p->pieces().empty());
        EXPECT_TRUE(p->offset(3).empty());
    }
    const Path empty_path;
    for (const Path* p : {&std::as_const(path_source), &empty_path}) {
        EXPECT_TRUE(p->vertices().empty());
        EXPECT_EQ(p->aabb(), AABB::empty());
        EXPECT_EQ(p->width(), 0);
        EXPECT_EQ(p->end_style(), EndStyle::Butt);
        EXPECT_TRUE(p->segment_polygons().empty());
    }
}

}  // namespace
