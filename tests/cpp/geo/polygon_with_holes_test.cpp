// Grouping boolean contours into regions with holes, and region booleans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/boolean_f64.hpp"
#include "geo/polygon_with_holes.hpp"

using namespace qel::geo;

namespace {

PolygonF64 square(double x, double y, double s, bool ccw = true) {
    std::vector<Vector2> v{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    if (!ccw) std::reverse(v.begin(), v.end());
    return PolygonF64(std::move(v), PolygonKind::Unclassified);
}

TEST(PolygonWithHoles, GroupsNestedIslandsAndKeepsLoneClockwiseMaterial) {
    // outer 0..100 with hole 10..90, island 20..80 with hole 40..60, and a
    // clockwise square far away that nothing encloses.
    const std::vector<PolygonF64> contours{square(20, 20, 60), square(40, 40, 20, false), square(0, 0, 100),
                                           square(10, 10, 80, false), square(500, 0, 10, false)};
    const auto regions = group_polygons_with_holes(std::span<const PolygonF64>(contours));
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].outer.vertices(), contours[0].vertices());  // outers keep their order
    ASSERT_EQ(regions[0].holes.size(), 1u);
    EXPECT_EQ(regions[0].holes[0].vertices(), contours[1].vertices());  // the innermost owner
    ASSERT_EQ(regions[1].holes.size(), 1u);
    EXPECT_EQ(regions[1].holes[0].vertices(), contours[3].vertices());
    EXPECT_TRUE(regions[2].holes.empty());
    EXPECT_DOUBLE_EQ(regions[1].area(), 100.0 * 100 - 80.0 * 80);
    const std::vector<Polygon> ints{Polygon(std::vector<Vertex>{{0, 0}, {9, 0}, {9, 9}, {0, 9}}),
                                    Polygon(std::vector<Vertex>{{0, 0}, {0, 3}, {3, 3}, {3, 0}})};
    // A hole touching its outer at a corner still belongs to it.
    EXPECT_EQ(hole_owners(std::span<const Polygon>(ints)), (std::vector<size_t>{0, 0}));
    // The same far from the origin, where the products of coordinates in
    // the area sum reach 2^62.
    std::vector<Polygon> far;
    for (const Polygon& p : ints) {
        std::vector<Vertex> v = p.vertices();
        for (Vertex& q : v) q = {q.x + 2147483000, q.y - 2147483000};
        far.emplace_back(std::move(v));
    }
    EXPECT_EQ(hole_owners(std::span<const Polygon>(far)), (std::vector<size_t>{0, 0}));
}

TEST(PolygonWithHoles, BooleansAndOffsetKeepHolesEmpty) {
    const PolygonWithHolesF64 ring{square(0, 0, 100), {square(10, 10, 80, false)}};
    // Union with an island inside the hole: two regions, the hole remains
    // (a plain union would fill it).
    const PolygonWithHolesF64 island{square(40, 40, 20), {}};
    const std::vector<PolygonWithHolesF64> both{ring, island};
    double area = 0;
    for (const auto& r : group_polygons_with_holes(union_regions_f64(both))) area += r.area();
    EXPECT_NEAR(area, 100.0 * 100 - 80.0 * 80 + 20.0 * 20, 1e-6);
    // Eroding the ring by 5 grows its hole as much as it shrinks the outer:
    // walls of 10 keep nothing. Growing it by 5 shrinks the hole.
    double eroded = 0;
    for (const auto& r : group_polygons_with_holes(offset_with_holes_f64(ring, -5))) eroded += r.area();
    double thick = 0;
    for (const auto& r : group_polygons_with_holes(offset_with_holes_f64(ring, -4))) thick += r.area();
    EXPECT_NEAR(thick, 92.0 * 92 - 88.0 * 88, 1e-6);
    EXPECT_NEAR(eroded, 0.0, 1e-6);
    double grown = 0;
    for (const auto& r : group_polygons_with_holes(offset_with_holes_f64(ring, 5))) grown += r.area();
    EXPECT_NEAR(grown, 110.0 * 110 - 70.0 * 70, 1e-6);
    // Difference and intersection respect the hole.
    const std::vector<PolygonWithHolesF64> ring_only{ring}, big{{square(-10, -10, 120), {}}};
    double diff = 0;
    for (const auto& r : group_polygons_with_holes(difference_regions_f64(big, ring_only))) diff += r.area();
    EXPECT_NEAR(diff, 120.0 * 120 - (100.0 * 100 - 80.0 * 80), 1e-6);
    double inter = 0;
    for (const auto& r : group_polygons_with_holes(intersection_regions_f64(std::vector<PolygonWithHolesF64>{island}, ring_only))) inter += r.area();
    EXPECT_NEAR(inter, 0.0, 1e-6);
}

}  // namespace
