// Offsets of large spiky contours, filled in tiles, against the boolean
// engine's one pass:
//  - the outline our offsetter builds, filled in one pass, is the engine's
//    own offset contour for contour (so the one-pass fill of the outline is
//    the old procedure at every size);
//  - the tiled fill equals the one-pass fill as a set (exact area of the
//    symmetric difference in the scaled grid, up to the half-unit rounding
//    of cut slanted edges) with the same numbers of outers and holes, on
//    stars, combs, spirals and rings, with tiles forced small;
//  - offset_f64 above the threshold, and the opening of a comb of 10^4
//    teeth, give the regions the one-pass procedure gives.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geo/clipper_adapter.hpp"
#include "geo/offset.hpp"
#include "geo/offset_outline.hpp"
#include "geo/opening.hpp"
#include "geo/polygon_with_holes.hpp"
#include "geo/tiled_fill.hpp"

using namespace qel::geo;
using clipper::positive_fill_i64;

namespace {

using F = std::vector<Vector2>;

F star(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> r(1000.0, 10000.0);
    F out;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * double(i) / double(n);
        const double rad = r(rng);
        out.push_back({std::trunc(rad * std::cos(a)) * 10, std::trunc(rad * std::sin(a)) * 10});
    }
    return out;
}

// Thin teeth 10 apart and 1000 tall on a base (the width check's hostile
// shape).
F comb(size_t teeth) {
    F out;
    for (size_t k = 0; k < 2 * teeth; ++k) out.push_back({double(k) * 10, double(k % 2) * 1000});
    out.push_back({double(teeth) * 20, -5000});
    out.push_back({0, -5000});
    return out;
}

// An arm of an Archimedean spiral, 40 wide, its turns 60 apart: every
// scanline through the middle crosses all its turns.
F spiral(size_t turns) {
    F inner, outer;
    const size_t steps = turns * 64;
    for (size_t k = 0; k <= steps; ++k) {
        const double t = 2 * std::numbers::pi * double(k) / 64.0;
        const double r = 200.0 + 100.0 * t / (2 * std::numbers::pi);
        inner.push_back({std::round(r * std::cos(t)), std::round(r * std::sin(t))});
        outer.push_back({std::round((r + 40) * std::cos(t)), std::round((r + 40) * std::sin(t))});
    }
    F c = inner;
    c.insert(c.end(), outer.rbegin(), outer.rend());
    return c;
}

Contour64 scaled(const F& f) {
    Contour64 out;
    for (Vector2 v : f)
        out.push_back({std::llround(v.x * clipper::kFloatScale), std::llround(v.y * clipper::kFloatScale)});
    return out;
}

Contours64 scaled(const clipper::F64Contours& fs) {
    Contours64 out;
    for (const F& f : fs) out.push_back(scaled(f));
    return out;
}

Contour64 reversed(Contour64 c) {
    std::reverse(c.begin(), c.end());
    return c;
}

double perimeter(const Contour64& c) {
    double p = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        const Point64 a = c[i], b = c[(i + 1) % c.size()];
        p += std::hypot(double(b.x - a.x), double(b.y - a.y));
    }
    return p;
}

__int128 twice_area(const Contours64& cs) {
    __int128 a = 0;
    for (const Contour64& c : cs) a += twice_signed_area(c);
    return a;
}

// Twice the area of the symmetric difference of two filled results.
__int128 twice_xor_area(const Contours64& a, const Contours64& b) {
    Contours64 ab = a, ba = b;
    for (const Contour64& c : b) ab.push_back(reversed(c));
    for (const Contour64& c : a) ba.push_back(reversed(c));
    return twice_area(positive_fill_i64(ab, false)) + twice_area(positive_fill_i64(ba, false));
}

std::pair<size_t, size_t> outers_and_holes(const Contours64& cs) {
    size_t o = 0, h = 0;
    for (const Contour64& c : cs) (twice_signed_area(c) > 0 ? o : h)++;
    return {o, h};
}

clipper::Join mitre() { return {clipper::Join::Kind::Mitre, kMitreSharpnessLimit}; }

OutlineJoin outline_join(clipper::Join j, double delta) {
    OutlineJoin o;
    if (j.kind == clipper::Join::Kind::Mitre) {
        o.mitre_limit = clipper::mitre_limit_for(j.angle);
    } else {
        o.round = true;
        o.arc_tolerance = clipper::arc_tolerance_for(delta, j.angle);
    }
    return o;
}

// The old procedure at any size: the engine's outline filled in one pass.
Contours64 one_pass_offset(const F& f, double distance, clipper::Join j) {
    const double delta = distance * clipper::kFloatScale;
    Contours64 one{raw_offset_outline(scaled(f), delta, outline_join(j, delta))};
    if (one[0].empty()) return {};
    return positive_fill_i64(one, false);
}

struct Case {
    const char* name;
    F contour;
    double distance;
    clipper::Join join;
};

std::vector<Case> cases() {
    const clipper::Join round{clipper::Join::Kind::Round, 0.3};
    F square_ring = {{0, 0}, {4000, 0}, {4000, 4000}, {0, 4000}, {0, 10}, {3990, 10}, {3990, 3990}, {10, 3990}, {10, 0}};
    return {
        {"star grown", star(600, 1), 1.0, mitre()},
        {"star shrunk", star(600, 2), -7.5, mitre()},
        {"star round", star(400, 3), 25.0, round},
        {"comb grown", comb(300), 3.0, mitre()},
        {"comb shrunk", comb(300), -50.0, mitre()},
        {"comb grown closes the gaps", comb(200), 6.0, mitre()},
        {"spiral grown", spiral(12), 15.0, mitre()},
        {"spiral shrunk", spiral(12), -5.0, round},
        {"ring closes into a hole", square_ring, 4.0, mitre()},
    };
}

}  // namespace

TEST(OffsetOutline, FilledInOnePassIsTheEnginesOffset) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.contour.size(), clipper::kTiledOffsetVertices);
        const Contours64 engine = scaled(clipper::offset_f64(c.contour, c.distance, c.join));
        const Contours64 ours = one_pass_offset(c.contour, c.distance, c.join);
        EXPECT_FALSE(ours.empty());
        if (c.distance > 0) {
            EXPECT_EQ(ours, engine);
            continue;
        }
        // A shrink is filled by the engine through the outline's complement,
        // which drops the vertices a swallowed tooth leaves on a straight
        // edge: the same set.
        EXPECT_EQ(outers_and_holes(ours), outers_and_holes(engine));
        EXPECT_EQ(twice_xor_area(ours, engine), 0);
    }
}

TEST(TiledFill, EqualsTheOnePassFill) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const double delta = c.distance * clipper::kFloatScale;
        const Contour64 outline = raw_offset_outline(scaled(c.contour), delta, outline_join(c.join, delta));
        const Contours64 one = positive_fill_i64({outline});
        for (size_t tile : {16u, 64u, 256u}) {
            SCOPED_TRACE(tile);
            const Contours64 tiled =
                tiled_positive_fill({outline}, [](const Contours64& cs) { return positive_fill_i64(cs); }, tile);
            EXPECT_EQ(outers_and_holes(tiled), outers_and_holes(one));
            // A cut moves a point of a slanted edge by at most half a
            // scaled unit: the area by at most half the edge's length.
            const double slack = 2.0 * perimeter(outline);
            EXPECT_LE(double(twice_xor_area(tiled, one)), slack);
            EXPECT_NEAR(double(twice_area(tiled)), double(twice_area(one)), slack);
            for (const Contour64& t : tiled) EXPECT_GE(t.size(), 3u);
        }
    }
}

TEST(TiledFill, LargeOffsetsMatchTheOnePassProcedure) {
    const clipper::Join round{clipper::Join::Kind::Round, 0.3};
    struct Big {
        const char* name;
        F contour;
        double distance;
        clipper::Join join;
    } bigs[] = {
        {"star", star(6000, 7), 1.0, mitre()},
        {"star shrunk", star(5000, 8), -3.0, mitre()},
        {"comb", comb(2500), 2.0, mitre()},
        {"comb round", comb(2100), -3.0, round},
    };
    for (const Big& b : bigs) {
        SCOPED_TRACE(b.name);
        ASSERT_GT(b.contour.size(), clipper::kTiledOffsetVertices);
        const Contours64 ours = scaled(clipper::offset_f64(b.contour, b.distance, b.join));
        const Contours64 one = one_pass_offset(b.contour, b.distance, b.join);
        EXPECT_EQ(outers_and_holes(ours), outers_and_holes(one));
        const double slack = 2.0 * perimeter(scaled(b.contour)) * 4;
        EXPECT_LE(double(twice_xor_area(ours, one)), slack);
        EXPECT_GT(double(twice_area(one)), 0.0);
    }
}

// The width check's first detector on one comb: below the threshold the
// one-pass engine, above it the tiled fill. Every tooth is thinner than the
// rule, so the loss is the teeth and the strip they stand on; each tooth
// adds the same area, so the large comb's loss continues the small combs'
// line exactly (up to the float overlay's slivers).
TEST(TiledFill, OpeningOfALargeCombFollowsTheSmallCombs) {
    const auto loss = [](size_t teeth) {
        PolygonWithHolesF64 region{PolygonF64(comb(teeth), PolygonKind::Unclassified), {}};
        std::vector<PolygonWithHolesF64> lost = opening_losses(region, 50.0, 1e-3, 1.0);
        double area = 0;
        size_t holes = 0;
        for (const PolygonWithHolesF64& l : lost) area += l.area(), holes += l.holes.size();
        return std::tuple{lost.size(), holes, area};
    };
    const auto [n100, h100, a100] = loss(100);
    const auto [n200, h200, a200] = loss(200);
    const size_t big = 10000;
    ASSERT_GT(2 * big, clipper::kTiledOffsetVertices);
    const auto [nb, hb, ab] = loss(big);
    EXPECT_EQ(n100, 100u);
    EXPECT_EQ(n200, 200u);
    EXPECT_EQ(nb, big);
    EXPECT_EQ(h100 + h200 + hb, 0u);
    const double per_tooth = (a200 - a100) / 100.0;
    EXPECT_GT(per_tooth, 0.0);
    EXPECT_NEAR(ab, a100 + per_tooth * double(big - 100), 0.05 * double(big));
}

namespace {

clipper::F64Contours boxes_across(size_t count, double pitch, double w, double y0, double y1) {
    clipper::F64Contours out;
    for (size_t k = 0; k < count; ++k) {
        const double x = double(k) * pitch + 3;
        out.push_back({{x, y0}, {x + w, y0}, {x + w, y1}, {x, y1}});
    }
    return out;
}

}  // namespace

// The tiled overlay against the one-pass overlay of the same lists, both
// ways round, on a comb large enough to be tiled and strips that cross its
// teeth and gaps.
TEST(TiledFill, OverlayEqualsTheOnePassOverlay) {
    F outline = comb(1500);
    std::reverse(outline.begin(), outline.end());  // counter-clockwise: solid
    const clipper::F64Contours comb_region{outline};
    const clipper::F64Contours strips = boxes_across(1400, 21.0, 13.0, -200.0, 900.0);
    for (const clipper::BoolOp op : {clipper::BoolOp::Intersection, clipper::BoolOp::Difference}) {
        for (const bool swapped : {false, true}) {
            const clipper::F64Contours& a = swapped ? strips : comb_region;
            const clipper::F64Contours& b = swapped ? comb_region : strips;
            const Contours64 tiled = scaled(clipper::overlay_f64_wound_tiled(a, b, op));
            const Contours64 one = scaled(clipper::overlay_f64_wound(a, b, op));
            SCOPED_TRACE(testing::Message() << "op " << int(op) << " swapped " << swapped);
            EXPECT_GT(double(twice_area(one)), 0.0);
            // Cut slanted edges are rounded by half a scaled unit: a sliver
            // per cut, far below one DBU^2 in all.
            EXPECT_LE(double(twice_xor_area(tiled, one)), 2.0 * clipper::kFloatScale * clipper::kFloatScale);
        }
    }
}
