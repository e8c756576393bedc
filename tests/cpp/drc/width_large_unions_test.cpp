// Width findings of polygons whose strips make a large union (combs,
// slanted zigzags) go through coarse strips and the tiled overlay. They
// must cover the region the engine's exact path finds, piece for piece:
// both paths are run on the same small polygons by moving the threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "drc/checks/min_width.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/polygon_with_holes.hpp"

using namespace qel;
using namespace qel::drc::checks;
using geo::PolygonF64;
using geo::Vector2;

namespace {

PolygonF64 polygon(std::vector<Vector2> v) { return PolygonF64(std::move(v), geo::PolygonKind::Unclassified); }

// n thin triangular teeth 10 apart, 1000 tall, on a base 5000 deep.
PolygonF64 zigzag_comb(int n) {
    std::vector<Vector2> v;
    for (int k = 0; k < 2 * n; ++k) v.push_back({10.0 * k, (k % 2) * 1000.0});
    v.push_back({20.0 * n, -5000});
    v.push_back({0, -5000});
    return polygon(std::move(v));
}

// n rectangular fingers `finger` wide, `gap` apart, 600 long, on a spine
// 400 deep.
PolygonF64 finger_comb(int n, double finger, double gap) {
    std::vector<Vector2> v{{0, 0}};
    double x = 0;
    for (int k = 0; k < n; ++k) {
        v.push_back({x, 600});
        v.push_back({x + finger, 600});
        v.push_back({x + finger, 0});
        x += finger + gap;
        if (k + 1 < n) v.push_back({x, 0});
    }
    v.back() = {x - gap, -400};
    v.push_back({0, -400});
    v.erase(v.begin());
    return polygon(std::move(v));
}

// A 45-degree zigzag wire `width` thick (offset straight up), n legs of 300.
PolygonF64 zigzag_wire(int n, double width) {
    std::vector<Vector2> lower, upper;
    for (int k = 0; k <= n; ++k) {
        const Vector2 p{300.0 * k, (k % 2) * 300.0};
        lower.push_back(p);
        upper.push_back({p.x, p.y + width});
    }
    std::vector<Vector2> v(lower.begin(), lower.end());
    v.insert(v.end(), upper.rbegin(), upper.rend());
    return polygon(std::move(v));
}

struct Covered {
    size_t pieces = 0;
    double area = 0.0;
};

Covered covered(std::vector<PolygonF64> flat) {
    Covered c;
    for (const geo::PolygonWithHolesF64& r : geo::group_polygons_with_holes(std::move(flat))) {
        ++c.pieces;
        c.area += r.area();
    }
    return c;
}

}  // namespace

TEST(WidthLargeUnions, TiledPathCoversWhatTheExactPathFinds) {
    struct Case {
        std::string what;
        PolygonF64 shape;
        uint32_t rule;
    };
    const std::vector<Case> cases{
        {"zigzag comb 3", zigzag_comb(3), 100},
        {"zigzag comb 6", zigzag_comb(6), 100},
        {"zigzag comb 10", zigzag_comb(10), 100},
        {"finger comb, thin fingers", finger_comb(12, 40, 60), 100},
        {"finger comb, thin gaps only", finger_comb(12, 150, 20), 100},
        {"zigzag wire, thin", zigzag_wire(8, 60), 100},
        {"zigzag wire, wide", zigzag_wire(8, 160), 100},
    };
    for (const Case& c : cases) {
        const std::span<const PolygonF64> one(&c.shape, 1);
        const Covered exact = covered(check_min_width_poly_tiled_from(one, c.rule, SIZE_MAX));
        const Covered tiled = covered(check_min_width_poly_tiled_from(one, c.rule, 0));
        EXPECT_EQ(tiled.pieces, exact.pieces) << c.what;
        EXPECT_NEAR(tiled.area, exact.area, 1e-6 * exact.area + 1.0) << c.what;
    }
}

TEST(WidthLargeUnions, ExactPathBelowTheThreshold) {
    // The default threshold keeps small polygons on the exact path, contour
    // for contour.
    const PolygonF64 shape = finger_comb(6, 40, 60);
    const std::span<const PolygonF64> one(&shape, 1);
    const std::vector<PolygonF64> a = check_min_width_poly(one, 100);
    const std::vector<PolygonF64> b = check_min_width_poly_tiled_from(one, 100, SIZE_MAX);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].vertices(), b[k].vertices());
}

TEST(WidthLargeUnions, LargeCombIsFoundTeethByTeeth) {
    // 1030 and 1500 teeth: above the threshold for the strips' union and
    // for the opening (at 1500 a clip of the strips to the comb once let
    // the gap between two teeth through). Every tooth is narrow (20 wide at its foot) and the base is
    // wide: the findings are the teeth less the same sliver at the foot
    // the exact path leaves (4102 DBU^2 at 10 and at 20 teeth), one piece
    // per tooth (neighbours touch at the valley points) but where the ends
    // of the comb join a few (3 pieces at 10 teeth, 13 at 20).
    for (const int n : {1030, 1500}) {
        const PolygonF64 comb = zigzag_comb(n);
        const Covered c = covered(check_min_width_poly(std::span(&comb, 1), 100));
        const double teeth = n * 20.0 * 1000.0 / 2.0;
        EXPECT_GT(c.pieces, size_t(n - 20)) << n;
        EXPECT_LE(c.pieces, size_t(n)) << n;
        EXPECT_NEAR(c.area, teeth - 4100.0, 10.0) << n;
    }
}
