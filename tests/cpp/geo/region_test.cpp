// Keep-out regions as sets, against independent oracles: the exact area of
// the plain union of the pushed shapes (one Clipper union of all of them)
// and of the symmetric difference with what the Boundary holds; queries
// against a full scan of every pair of shapes. Inputs: random off-grid
// rectangles and triangles, touching chains, meshes of straps (holes),
// degenerate shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <random>

#include "geo/boundary.hpp"
#include "geo/boundary_pieces.hpp"
#include "geo/clipper_adapter.hpp"
#include "geo/proximity.hpp"
#include "region_oracle.hpp"

using namespace qel::geo;

namespace {

using namespace region_oracle;

// Inputs shaped like layouts.
std::vector<Shape> random_rects(std::mt19937& rng, int n, int lo, int hi) {
    const int side = static_cast<int>(hi * std::sqrt(double(n)));
    std::uniform_int_distribution<int> len(lo, hi), pos(0, side);
    std::vector<Shape> out;
    for (int i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng);
        out.push_back(R(x, y, x + len(rng), y + len(rng)));
    }
    return out;
}

std::vector<Shape> jogged_chain(int n) {
    std::vector<Shape> out;
    for (int i = 0; i < n; ++i) {
        const int y = (i % 2) * 25;
        out.push_back(R(i * 100, y, i * 100 + 120, y + 50));
    }
    return out;
}

// A mesh of straps: every cell between them is a hole of the union.
std::vector<Shape> mesh(int k, int pitch, int width) {
    std::vector<Shape> out;
    for (int i = 0; i <= k; ++i) {
        out.push_back(R(i * pitch, 0, i * pitch + width, k * pitch + width));
        out.push_back(R(0, i * pitch, k * pitch + width, i * pitch + width));
    }
    return out;
}

std::vector<Shape> mixed(std::mt19937& rng, int n, int span) {
    std::uniform_int_distribution<int> pos(0, span), size(0, 40);
    std::vector<Shape> out;
    for (int k = 0; k < n; ++k) {
        const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        switch (rng() % 8) {
            case 0: out.push_back(Shape(Polygon(std::vector<Vertex>{{x, y}, {x + w, y}, {x, y + h}}))); break;
            case 1: out.push_back(Shape(Polygon(std::vector<Vertex>{{x, y}, {x + w, y + h}}))); break;  // degenerate
            case 2:  // an L, concave
                out.push_back(Shape(Polygon(std::vector<Vertex>{
                    {x, y}, {x + w + 4, y}, {x + w + 4, y + 3}, {x + 3, y + 3}, {x + 3, y + h + 4}, {x, y + h + 4}})));
                break;
            default: out.push_back(R(x, y, x + w, y + h));
        }
    }
    return out;
}

struct Input {
    std::string name;
    std::vector<Shape> shapes;
    bool exact = true;  // axis-parallel only
};

std::vector<Input> inputs() {
    std::mt19937 rng(4242);
    std::vector<Input> out;
    for (int r = 0; r < 6; ++r) out.push_back({"random " + std::to_string(r), random_rects(rng, 300, 5, 50)});
    for (int r = 0; r < 6; ++r) out.push_back({"mixed " + std::to_string(r), mixed(rng, 120, 200), false});
    out.push_back({"chain", jogged_chain(200)});
    out.push_back({"mesh", mesh(8, 30, 6)});
    out.push_back({"ring", {R(0, 0, 30, 10), R(0, 20, 30, 30), R(0, 0, 10, 30), R(20, 0, 30, 30)}});
    // An island inside a hole.
    out.push_back({"island", {R(0, 0, 30, 10), R(0, 20, 30, 30), R(0, 0, 10, 30), R(20, 0, 30, 30), R(14, 14, 16, 16)}});
    return out;
}

}  // namespace

// Pushing, merging, compacting (at once, repeatedly, or with pushes in
// between), merged() and expand(0) all hold the plain union of what was
// pushed; holes stay holes.
TEST(Region, EveryFormHoldsThePlainUnion) {
    for (const Input& in : inputs()) {
        const Contours want = plain_union(in.shapes);
        Boundary pushed = Boundary::from_shapes(in.shapes);
        expect_same_region(region_of(pushed), want, in.name + " pushed", in.exact);
        expect_same_region(region_of(pushed.merged()), want, in.name + " merged", in.exact);
        Boundary once = pushed;
        once.compact();
        expect_same_region(region_of(once), want, in.name + " compacted", in.exact);
        // Half compacted, then the rest pushed and merged: a union holding
        // holes meets new shapes.
        const size_t half = in.shapes.size() / 2;
        Boundary inc = Boundary::from_shapes({in.shapes.begin(), in.shapes.begin() + half});
        inc.compact();
        Boundary rest = Boundary::from_shapes({in.shapes.begin() + half, in.shapes.end()});
        inc.merge(rest);
        expect_same_region(region_of(inc), want, in.name + " merged halves", in.exact);
        inc.compact();
        expect_same_region(region_of(inc), want, in.name + " compacted again", in.exact);
        expect_same_region(region_of(inc.merged()), want, in.name + " merged again", in.exact);
        // The hole-free query pieces cover the same region.
        Contours pieces;
        for (const Shape& s : once.pieces())
            if (!s.is_path() && s.to_polygon().vertices().size() >= 3)
                pieces.push_back(oriented(s.to_polygon().vertices(), false));
        expect_same_region(pieces, want, in.name + " pieces", in.exact);
    }
}

// Growing a region grows the union of the pushed shapes: the oracle grows
// every pushed shape and unites (the Minkowski sum distributes over a union).
// Slanted outlines are rounded outward to the grid by every offset, so
// growing a union differs from uniting the grown shapes along them by up to
// a unit of width: one part in 50 of the area for these small shapes.
TEST(Region, ExpandGrowsTheUnion) {
    for (const Input& in : inputs()) {
        std::vector<Shape> grown;
        for (const Shape& s : in.shapes)
            for (Shape& g : s.offset(3)) grown.push_back(std::move(g));
        const Contours want = plain_union(grown);
        Boundary b = Boundary::from_shapes(in.shapes);
        expect_same_region(region_of(b.expand(3)), want, in.name + " expand", in.exact, 50);
        b.compact();  // holes marked: grown from the pieces, the holes shrink
        expect_same_region(region_of(b.expand(3)), want, in.name + " compacted expand", in.exact, 50);
    }
    // The ring's hole survives a small growth and closes under a large one.
    Boundary ring = Boundary::from_shapes({R(0, 0, 30, 10), R(0, 20, 30, 30), R(0, 0, 10, 30), R(20, 0, 30, 30)});
    ring.compact();
    const Boundary small = ring.expand(2), large = ring.expand(6);
    EXPECT_TRUE(small.has_holes());
    EXPECT_FALSE(small.intersects(R(14, 14, 16, 16)));
    EXPECT_FALSE(large.has_holes());
    EXPECT_TRUE(large.intersects(R(14, 14, 16, 16)));
    // Shrinking: each shape on its own, holes growing.
    const Boundary shrunk = ring.expand(-2);
    EXPECT_FALSE(shrunk.intersects(R(11, 11, 19, 19)));
    EXPECT_TRUE(shrunk.intersects(R(3, 3, 5, 5)));
}

// The same forms against pixels, an oracle that shares no code with the
// boolean engine: on the rectangle inputs every form (merged whole or in
// tiles of a few edges, compacted, grown, shrunk) covers exactly the
// pixels of the rectangles (grown or shrunk one by one).
TEST(Region, RectangleFormsMatchThePixels) {
    const auto boxes_of = [](const std::vector<Shape>& shapes, int grow) {
        std::vector<AABB> out;
        for (const Shape& s : shapes) {
            const AABB b = s.aabb();
            out.push_back({{b.min.x - grow, b.min.y - grow}, {b.max.x + grow, b.max.y + grow}});
        }
        return rectangles_as_contours(out);
    };
    for (const Input& in : inputs()) {
        if (!in.exact) continue;
        const Contours want = boxes_of(in.shapes, 0);
        const Boundary pushed = Boundary::from_shapes(in.shapes);
        expect_same_pixels(region_of(pushed), want, in.name + " pushed");
        expect_same_pixels(region_of(pushed.merged()), want, in.name + " merged");
        expect_same_pixels(region_of(pushed.merged(12)), want, in.name + " merged in tiles");
        Boundary once = pushed;
        once.compact();
        expect_same_pixels(region_of(once), want, in.name + " compacted");
        expect_same_pixels(region_of(once.merged(12)), want, in.name + " compacted, merged in tiles");
        expect_same_pixels(region_of(pushed.expand(3)), boxes_of(in.shapes, 3), in.name + " grown");
        expect_same_pixels(region_of(once.expand(3)), boxes_of(in.shapes, 3), in.name + " compacted, grown");
        expect_same_pixels(region_of(pushed.expand(-2)), boxes_of(in.shapes, -2), in.name + " shrunk");
    }
}

// The hole-free cut of regions with holes and islands, against the exact
// area of the signed region; every piece has no hole.
TEST(Region, CutHolesCoversTheRegionWithoutHoles) {
    std::mt19937 rng(99);
    for (int round = 0; round < 40; ++round) {
        std::vector<Shape> in = round % 2 ? mesh(2 + round % 5, 20 + round, 3 + round % 4) : random_rects(rng, 80, 3, 30);
        const Contours region = plain_union(in);
        const std::vector<Polygon> pieces = cut_holes(region);
        Contours got;
        for (const Polygon& p : pieces) {
            EXPECT_GT(clipper::twice_signed_area(p.vertices()), 0) << "round " << round;
            got.push_back(p.vertices());
        }
        expect_same_region(got, region, "round " + std::to_string(round));
    }
}

// Queries through the index against a full scan of every pair of shapes
// (the documented combination) on regions without holes.
TEST(Region, IndexedQueriesMatchFullScan) {
    std::mt19937 rng(1717);
    const auto full_scan = [](const std::vector<Shape>& a, const std::vector<Shape>& b) {
        ProximityAccumulator acc;
        for (const Shape& x : a)
            for (const Shape& y : b) {
                const Proximity p = x.distance(y);
                if (p.is_intersecting()) return p;
                acc.add(p);
            }
        return acc.result();
    };
    for (int round = 0; round < 60; ++round) {
        const std::vector<Shape> region = round % 3 == 0 ? jogged_chain(30) : mixed(rng, 60, 600);
        Boundary b = Boundary::from_shapes(region);
        std::uniform_int_distribution<int> pos(-200, 900), size(1, 60);
        for (int q = 0; q < 15; ++q) {
            const int x = pos(rng), y = pos(rng);
            std::vector<Shape> probe{R(x, y, x + size(rng), y + size(rng))};
            if (q % 3 == 0) probe.push_back(R(x + 100, y - 50, x + 120, y - 20));
            const Proximity want = full_scan(region, probe);
            const Proximity got = b.distance(Boundary::from_shapes(probe));
            const std::string what = "round " + std::to_string(round) + " query " + std::to_string(q);
            ASSERT_EQ(got.kind(), want.kind()) << what;
            if (want.is_separated()) {
                EXPECT_DOUBLE_EQ(got.distance(), want.distance()) << what;
                for (Direction d : {Direction::PosX, Direction::NegX, Direction::PosY, Direction::NegY})
                    EXPECT_DOUBLE_EQ(got.travel(d), want.travel(d)) << what;
            }
            // The other way round, and a lone shape.
            const Proximity back = Boundary::from_shapes(probe).distance(b);
            EXPECT_EQ(back.kind(), want.kind()) << what;
            if (want.is_separated()) EXPECT_DOUBLE_EQ(back.distance(), want.distance()) << what;
            bool any = false;
            for (const Shape& s : region) any = any || s.intersects(probe[0]);
            EXPECT_EQ(b.intersects(probe[0]), any) << what;
        }
        // Pushing after the index exists keeps it complete.
        const Shape late = R(1000, 1000, 1010, 1010);
        b.push(late);
        EXPECT_TRUE(b.intersects(R(1005, 1005, 1006, 1006)));
        EXPECT_EQ(b.distance(late).kind(), Proximity::Kind::Intersecting);
    }
    EXPECT_EQ(Boundary().distance(Boundary::from_shapes({R(0, 0, 1, 1)})).distance(), Proximity::kMax);
}

// With holes, a footprint inside a hole is apart from the region: measured
// against the area oracle (overlap area > 0 means intersecting; a footprint
// one unit grown that still misses the region is separated).
TEST(Region, HolesStayHolesForQueries) {
    const std::vector<Shape> grid = mesh(6, 40, 8);
    Boundary b = Boundary::from_shapes(grid);
    b.compact();
    ASSERT_TRUE(b.has_holes());
    const Contours region = plain_union(grid);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pos(-20, 270), size(1, 30);
    int inside_holes = 0;
    for (int q = 0; q < 400; ++q) {
        const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
        const Shape probe = R(x, y, x + w, y + h);
        const Contours pc{probe.to_polygon().vertices()};
        const Contours grown{R(x - 1, y - 1, x + w + 1, y + h + 1).to_polygon().vertices()};
        const bool overlaps = !clipper::overlay_int_signed(pc, region, clipper::BoolOp::Intersection).empty();
        const bool clear = clipper::overlay_int_signed(grown, region, clipper::BoolOp::Intersection).empty();
        const Proximity p = b.distance(probe);
        if (overlaps) {
            EXPECT_TRUE(b.intersects(probe)) << q;
            EXPECT_TRUE(p.is_intersecting()) << q;
        }
        if (clear) {
            EXPECT_FALSE(b.intersects(probe)) << q;
            ASSERT_TRUE(p.is_separated()) << q;
            EXPECT_GE(p.distance(), 1.0) << q;
            inside_holes += x > 8 && x + w < 232 && y > 8 && y + h < 232;
        }
    }
    EXPECT_GT(inside_holes, 20);  // the holes were really probed
}
