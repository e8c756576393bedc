// The tiled union of a large group against the plain one-union oracle
// (one Clipper union of every contour): the same set (exact area of the
// symmetric difference), the same number of outers and holes where the
// boolean engine's split is unique, and every contour strictly simple,
// outers counter-clockwise and holes clockwise inside an outer. A tiny tile
// size forces many tiles on small inputs, so strip and tile lines run
// through every kind of shape.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "geo/boundary.hpp"
#include "geo/clipper_adapter.hpp"
#include "geo/offset.hpp"
#include "geo/polygon_with_holes.hpp"
#include "geo/tiled_union.hpp"
#include "region_oracle.hpp"

using namespace qel::geo;
using namespace region_oracle;

namespace {

using Contour = std::vector<Vertex>;

Contour rect(int x0, int y0, int x1, int y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Contour reversed(Contour c) {
    std::reverse(c.begin(), c.end());
    return c;
}

struct Case {
    std::string name;
    Contours contours;   // oriented: solids counter-clockwise, holes clockwise
    bool holes = false;  // the group holds hole contours
    bool exact = true;   // no slanted edges cross off the grid
};

Contours random_rects(std::mt19937& rng, int n, double coverage) {
    // Rectangles of 5..60 on a square sized for the given covered share.
    const int side = static_cast<int>(std::sqrt(n * 32.5 * 32.5 / coverage));
    std::uniform_int_distribution<int> len(5, 60), pos(-side / 2, side / 2);
    Contours out;
    for (int i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng);
        out.push_back(rect(x, y, x + len(rng), y + len(rng)));
    }
    return out;
}

// A power mesh of strap segments, one per cell side: one region, a hole in
// every cell.
Contours cell_mesh(int k, int pitch, int width) {
    Contours out;
    for (int j = 0; j <= k; ++j)
        for (int i = 0; i < k; ++i) {
            out.push_back(rect(i * pitch, j * pitch, (i + 1) * pitch + width, j * pitch + width));
            out.push_back(rect(j * pitch, i * pitch, j * pitch + width, (i + 1) * pitch + width));
        }
    return out;
}

// The same contours moved by (dx, dy): near the ends of the coordinate
// range, keys and cross products must not overflow.
Contours moved(Contours cs, int dx, int dy) {
    for (Contour& c : cs)
        for (Vertex& v : c) v = {v.x + dx, v.y + dy};
    return cs;
}

Contours chain(int n) {
    Contours out;
    for (int i = 0; i < n; ++i) out.push_back(rect(i * 10, (i % 2) * 3, i * 10 + 12, (i % 2) * 3 + 5));
    return out;
}

// Squares touching only at corners, plus some bridges between them.
Contours checkerboard(std::mt19937& rng, int k, bool bridges) {
    Contours out;
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            if ((i + j) % 2 == 0) out.push_back(rect(i * 10, j * 10, i * 10 + 10, j * 10 + 10));
    if (bridges)
        for (int b = 0; b < k; ++b) {
            const int x = static_cast<int>(rng() % (10 * k)), y = static_cast<int>(rng() % (10 * k));
            out.push_back(rect(x, y, x + 3 + static_cast<int>(rng() % 25), y + 2));
        }
    return out;
}

// L, U and T shapes (rectilinear, concave) scattered so that they overlap.
Contours letters(std::mt19937& rng, int n, int span) {
    std::uniform_int_distribution<int> pos(0, span), len(12, 40), thick(3, 8);
    Contours out;
    for (int i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng), a = len(rng), b = len(rng), t = thick(rng);
        switch (i % 3) {
            case 0:
                out.push_back({{x, y}, {x + a, y}, {x + a, y + t}, {x + t, y + t}, {x + t, y + b}, {x, y + b}});
                break;
            case 1:
                out.push_back({{x, y}, {x + a, y}, {x + a, y + b}, {x + a - t, y + b}, {x + a - t, y + t},
                               {x + t, y + t}, {x + t, y + b}, {x, y + b}});
                break;
            default: {
                const int m = x + a / 2;
                out.push_back({{x, y + b - t}, {m - t / 2, y + b - t}, {m - t / 2, y}, {m + t / 2, y},
                               {m + t / 2, y + b - t}, {x + a, y + b - t}, {x + a, y + b}, {x, y + b}});
            }
        }
    }
    return out;
}

// Diamonds and octagons: 45-degree edges cross every line on the grid.
Contours diagonals(std::mt19937& rng, int n, int span) {
    std::uniform_int_distribution<int> pos(0, span), r(4, 20);
    Contours out;
    for (int i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng), s = r(rng), c = s / 3;
        if (i % 2)
            out.push_back({{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}});
        else
            out.push_back({{x - s + c, y - s}, {x + s - c, y - s}, {x + s, y - s + c}, {x + s, y + s - c},
                           {x + s - c, y + s}, {x - s + c, y + s}, {x - s, y + s - c}, {x - s, y - s + c}});
    }
    return out;
}

// Triangles with arbitrary slopes, among rectangles: lines must keep off
// their off-grid crossings.
Contours slanted(std::mt19937& rng, int n, int span) {
    std::uniform_int_distribution<int> pos(0, span), d(3, 30);
    Contours out;
    for (int i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng);
        if (i % 2)
            out.push_back({{x, y}, {x + d(rng), y + d(rng) / 3}, {x + d(rng) / 4, y + d(rng)}});
        else
            out.push_back(rect(x, y, x + d(rng), y + d(rng)));
    }
    return out;
}

// Frames (an outer with a hole), rectangles over them, islands in holes.
Contours with_holes(std::mt19937& rng, int n, int span) {
    std::uniform_int_distribution<int> pos(0, span), len(20, 60), w(3, 8);
    Contours out;
    for (int i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng), a = len(rng), b = len(rng), t = w(rng);
        switch (i % 4) {
            case 0:
                out.push_back(rect(x, y, x + a, y + b));
                out.push_back(reversed(rect(x + t, y + t, x + a - t, y + b - t)));
                out.push_back(rect(x + a / 2 - 2, y + b / 2 - 2, x + a / 2 + 2, y + b / 2 + 2));  // island
                break;
            default: out.push_back(rect(x, y, x + a / 2, y + t)); break;
        }
    }
    return out;
}

// Degenerate contours among ordinary ones: zero width, collinear points,
// repeated vertices, a bow tie.
Contours degenerate(std::mt19937& rng, int n, int span) {
    std::uniform_int_distribution<int> pos(0, span), d(2, 30);
    Contours out;
    for (int i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng), a = d(rng), b = d(rng);
        switch (i % 6) {
            case 0: out.push_back(rect(x, y, x, y + b)); break;
            case 1: out.push_back({{x, y}, {x + a, y + a}, {x + 2 * a, y + 2 * a}}); break;
            case 2: out.push_back({{x, y}, {x + a, y}, {x + a, y}, {x + a, y + b}, {x, y + b}, {x, y + b}}); break;
            case 3: out.push_back({{x, y}, {x + 2 * a, y + 2 * b}, {x + 2 * a, y}, {x, y + 2 * b}}); break;
            default: out.push_back(rect(x, y, x + a, y + b));
        }
    }
    return out;
}

std::vector<Case> cases() {
    std::mt19937 rng(2024);
    std::vector<Case> out;
    const auto add = [&out](const std::string& name, int r, Contours contours, bool holes = false,
                            bool exact = true) {
        out.push_back({name + " #" + std::to_string(r), std::move(contours), holes, exact});
    };
    for (double coverage : {0.1, 0.25, 0.6, 1.5, 4.0})
        for (int r = 0; r < 2; ++r) add("random " + std::to_string(coverage), r, random_rects(rng, 400, coverage));
    add("cell mesh", 0, cell_mesh(12, 30, 6));
    add("thin mesh", 0, cell_mesh(20, 10, 1));
    add("far mesh", 0, moved(cell_mesh(12, 30, 6), INT32_MAX - 400, INT32_MIN + 10));
    add("chain", 0, chain(300));
    add("checkerboard", 0, checkerboard(rng, 12, false));
    for (int r = 0; r < 3; ++r) {
        add("checkerboard bridged", r, checkerboard(rng, 12, true));
        add("letters", r, letters(rng, 150, 300));
        add("diagonals", r, diagonals(rng, 120, 250), false, false);
        add("slanted", r, slanted(rng, 150, 250), false, false);
        add("holes", r, with_holes(rng, 120, 300), true);
        add("degenerate", r, degenerate(rng, 200, 250), false, false);
    }
    return out;
}

Contours one_union(const Case& c) {
    return c.holes ? clipper::overlay_int_signed(c.contours, {}, clipper::BoolOp::UnionSubject)
                   : clipper::overlay_int(c.contours, {}, clipper::BoolOp::UnionSubject);
}

uint64_t key(Vertex v) { return (uint64_t{static_cast<uint32_t>(v.x)} << 32) | static_cast<uint32_t>(v.y); }

// Whether the contours of a union have one split into outers and holes
// only: no two contours (or one contour twice) share a vertex, where more
// than one strictly simple split is right, and no two axis-parallel edges
// overlap, where the boolean engine sometimes leaves two regions that
// share part of an edge as two contours (the tiles then join them).
bool split_is_unique(const Contours& cs) {
    std::set<uint64_t> seen;
    std::map<std::pair<bool, int32_t>, std::vector<std::pair<int32_t, int32_t>>> lines;
    for (const Contour& c : cs)
        for (size_t i = 0; i < c.size(); ++i) {
            if (!seen.insert(key(c[i])).second) return false;
            const Vertex a = c[i], b = c[(i + 1) % c.size()];
            if (a.x == b.x) lines[{true, a.x}].emplace_back(std::min(a.y, b.y), std::max(a.y, b.y));
            if (a.y == b.y) lines[{false, a.y}].emplace_back(std::min(a.x, b.x), std::max(a.x, b.x));
        }
    for (auto& [line, spans] : lines) {
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i)
            if (spans[i].first < spans[i - 1].second) return false;
    }
    return true;
}

std::pair<size_t, size_t> outers_and_holes(const Contours& cs) {
    size_t outers = 0, holes = 0;
    for (const Contour& c : cs) (clipper::twice_signed_area(c) > 0 ? outers : holes) += 1;
    return {outers, holes};
}

// Strictly simple contours: no vertex twice, no zero-length edge, and no
// collinear vertex except one that the inputs or the one union also have
// (the boolean engine keeps some; a cut leaves none). With `nested`, every
// clockwise contour lies inside a counter-clockwise one (where slanted
// crossings are rounded, the boolean engine itself cannot promise that).
void expect_clean(const Contours& cs, const std::string& what, const Contours& inputs, const Contours& want,
                  bool nested = true) {
    std::set<uint64_t> known;
    for (const Contours* list : {&inputs, &want})
        for (const Contour& c : *list)
            for (Vertex v : c) known.insert(key(v));
    std::vector<Polygon> polys;
    for (const Contour& c : cs) {
        ASSERT_GE(c.size(), 3u) << what;
        std::set<uint64_t> seen;
        for (size_t i = 0, n = c.size(); i < n; ++i) {
            const Vertex a = c[i], b = c[(i + 1) % n], d = c[(i + 2) % n];
            EXPECT_TRUE(seen.insert(key(a)).second) << what << ": vertex visited twice " << a.debug_string();
            EXPECT_FALSE(a == b) << what << ": zero-length edge at " << a.debug_string();
            const __int128 cross = __int128{int64_t{b.x} - a.x} * (int64_t{d.y} - b.y) -
                                   __int128{int64_t{b.y} - a.y} * (int64_t{d.x} - b.x);
            EXPECT_TRUE(cross != 0 || known.count(key(b))) << what << ": collinear vertex " << b.debug_string();
        }
        EXPECT_NE(clipper::twice_signed_area(c), 0) << what;
        polys.emplace_back(c);
    }
    if (!nested) return;
    const std::vector<size_t> owner = hole_owners(polys);
    for (size_t i = 0; i < polys.size(); ++i)
        if (clipper::twice_signed_area(cs[i]) < 0) EXPECT_NE(owner[i], i) << what << ": a hole outside every outer";
}

}  // namespace

TEST(TiledUnion, EqualsTheOneUnion) {
    for (const Case& c : cases()) {
        const Contours want = one_union(c);
        const bool unique_split = split_is_unique(want);
        for (size_t tile : {3, 10, 40, 300}) {
            const std::string what = c.name + ", tiles of " + std::to_string(tile);
            const Contours got = tiled_union(c.contours, c.holes, tile);
            // Where slanted edges cross, the boolean engine rounds the
            // crossing to the grid, differently for a tile than for the
            // whole group (its rounding depends on everything on the
            // scanline): slivers, up to one part in 1000 here.
            expect_same_region(got, want, what, c.exact, 1000);
            expect_clean(got, what, c.contours, want, c.exact);
            if (unique_split && c.exact) EXPECT_EQ(outers_and_holes(got), outers_and_holes(want)) << what;
        }
    }
}

// A group within the tile size is united exactly as before (same contours,
// same order).
TEST(TiledUnion, SmallGroupsAreOneUnion) {
    std::mt19937 rng(7);
    const Contours in = random_rects(rng, 100, 0.6);
    EXPECT_EQ(tiled_union(in, false, 400), clipper::overlay_int(in, {}, clipper::BoolOp::UnionSubject));
}

// Through the region: merged() with tiles forced, holes pushed as holes and
// paths carried along, against the plain union; and the default tiles of a
// real-size mesh grown round (the viewer's halos), against the union of
// every shape grown on its own.
TEST(TiledUnion, MergedRegionsUseTiles) {
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        Boundary b;
        std::vector<Shape> solids;
        for (const Contour& c : letters(rng, 80, 200)) solids.emplace_back(Polygon(c));
        for (const Contour& c : random_rects(rng, 150, 1.0)) solids.push_back(R(c[0].x, c[0].y, c[2].x, c[2].y));
        for (const Shape& s : solids) b.push(s);
        b.compact();  // holes as holes
        b.push(Shape(Path({{0, 0}, {50, 0}}, 4, EndStyle::Butt)));
        const Boundary m = b.merged(8);
        expect_same_region(region_of(m), plain_union(solids), "merged round " + std::to_string(round));
        Contours inputs;
        for (const Shape& sh : solids) inputs.push_back(sh.to_polygon().vertices());
        expect_clean(region_of(m), "merged round " + std::to_string(round), inputs, plain_union(solids));
        size_t paths = 0;
        for (const Shape& s : m.shapes()) paths += s.is_path();
        EXPECT_EQ(paths, 1u);
    }

    std::vector<Shape> straps;
    for (const Contour& c : cell_mesh(40, 100, 20)) straps.push_back(R(c[0].x, c[0].y, c[2].x, c[2].y));
    const Boundary mesh = Boundary::from_shapes(straps);
    std::vector<Shape> grown;
    for (const Shape& s : straps)
        for (const PolygonF64& f : offset_round_f64(PolygonF64::from_rectangle(*s.rectangle()), 6.0, 0.2))
            if (auto p = to_enclosing_polygon(f)) grown.emplace_back(std::move(*p));
    const Boundary halo = mesh.expand_round(6, 0.2);
    expect_same_region(region_of(halo), plain_union(grown), "round halo", false, 2000);
    Contours grown_contours;
    for (const Shape& g : grown) grown_contours.push_back(g.to_polygon().vertices());
    expect_clean(region_of(halo), "round halo", grown_contours, plain_union(grown), false);
    EXPECT_EQ(outers_and_holes(region_of(halo)), outers_and_holes(plain_union(grown)));
}
