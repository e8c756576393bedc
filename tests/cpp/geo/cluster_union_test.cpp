// Unions of large dense clusters, which go in chunks merged pairwise: the
// region must be the one a single union gives. Rectangles are compared
// pixel by pixel (no boolean engine in the oracle); slanted shapes by the
// area of the symmetric difference with one plain union, which may differ
// only where crossings round.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "geo/cluster_union.hpp"
#include "region_oracle.hpp"

using namespace qel::geo;
using namespace region_oracle;

namespace {

std::vector<uint32_t> all_of(size_t n) {
    std::vector<uint32_t> ids(n);
    std::iota(ids.begin(), ids.end(), 0u);
    return ids;
}

PolygonF64 box_polygon(const AABB& b) {
    return PolygonF64({{double(b.min.x), double(b.min.y)},
                       {double(b.max.x), double(b.min.y)},
                       {double(b.max.x), double(b.max.y)},
                       {double(b.min.x), double(b.max.y)}},
                      PolygonKind::Unclassified);
}

// The regions as signed integer contours (outers counter-clockwise, holes
// clockwise, as the union gives them); every coordinate must be whole.
Contours signed_contours(const std::vector<PolygonWithHolesF64>& regions) {
    Contours out;
    for (const PolygonWithHolesF64& r : regions)
        for (const PolygonF64& c : r.contours()) {
            std::vector<Vertex> v;
            for (const Vector2& p : c.vertices()) {
                EXPECT_EQ(p.x, std::round(p.x));
                EXPECT_EQ(p.y, std::round(p.y));
                v.push_back({static_cast<int32_t>(p.x), static_cast<int32_t>(p.y)});
            }
            out.push_back(std::move(v));
        }
    return out;
}

}  // namespace

TEST(ClusterUnion, DenseRectanglesInChunksCoverExactlyTheirPixels) {
    struct Case {
        const char* name;
        int count, field, min_side, max_side, copies;
    };
    // Dense random overlap; many copies of few squares (every edge of a
    // chunk on the same scanline); a sparse chain just above one chunk.
    const Case cases[] = {{"dense", 3000, 2000, 15, 200, 1},
                          {"identical", 1200, 400, 100, 100, 400},
                          {"sparse", 300, 6000, 300, 400, 1}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::uniform_int_distribution<int> side(c.min_side, c.max_side), pos(0, c.field);
        std::vector<AABB> boxes;
        while (static_cast<int>(boxes.size()) < c.count) {
            const int w = side(rng), h = side(rng), x = pos(rng), y = pos(rng);
            for (int k = 0; k < c.copies && static_cast<int>(boxes.size()) < c.count; ++k)
                boxes.push_back({{x, y}, {x + w, y + h}});
        }
        std::vector<PolygonF64> polys;
        for (const AABB& b : boxes) polys.push_back(box_polygon(b));
        const auto regions = unite_cluster_f64(polys, all_of(polys.size()));
        expect_same_pixels(signed_contours(regions), rectangles_as_contours(boxes), c.name);
        // Grouped as regions: each hole inside its outer, winding as documented.
        for (const PolygonWithHolesF64& r : regions) {
            EXPECT_GT(r.outer.signed_area(), 0) << c.name;
            for (const PolygonF64& h : r.holes) EXPECT_LT(h.signed_area(), 0) << c.name;
        }
    }
}

TEST(ClusterUnion, DenseSlantedShapesMatchOnePlainUnion) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(0.0, 3000.0), off(-150.0, 150.0);
    std::vector<PolygonF64> polys;
    for (int i = 0; i < 2000; ++i) {
        const double x = pos(rng), y = pos(rng);
        polys.emplace_back(std::vector<Vector2>{{x, y}, {x + 200 + off(rng), y + off(rng)}, {x + off(rng), y + 200 + off(rng)}},
                           PolygonKind::Unclassified);
    }
    const auto regions = unite_cluster_f64(polys, all_of(polys.size()));
    std::vector<PolygonF64> got;
    for (const PolygonWithHolesF64& r : regions)
        for (PolygonF64& c : r.contours()) got.push_back(std::move(c));
    std::vector<std::vector<Vector2>> contours;
    for (const PolygonF64& p : polys) contours.push_back(p.vertices());
    const std::vector<PolygonF64> plain = run_f64(contours, {}, BoolOp::UnionSubject);
    const double area = area_of(plain);
    ASSERT_GT(area, 1e6);
    EXPECT_NEAR(area_of(got), area, 1e-6 * area);
    EXPECT_LT(minus_area(got, plain) + minus_area(plain, got), 1e-6 * area);
}
