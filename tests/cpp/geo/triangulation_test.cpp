// The ear clipping against its plain procedure (rescan every vertex against
// every other after each cut) on random and degenerate inputs: the same
// triangles in the same order, and the same failure report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "geo/clipper_adapter.hpp"
#include "geo/triangulation.hpp"
#include "util/warning_sink.hpp"

using namespace qel::geo;

namespace {

int64_t ref_cross(Vertex o, Vertex a, Vertex b) {
    const int64_t ax = wrap_sub(a.x, o.x), ay = wrap_sub(a.y, o.y);
    const int64_t bx = wrap_sub(b.x, o.x), by = wrap_sub(b.y, o.y);
    return ax * by - ay * bx;
}

bool ref_is_ear(const std::vector<Vertex>& poly, size_t k) {
    const size_t n = poly.size();
    const Vertex prev = poly[(k + n - 1) % n], cur = poly[k], next = poly[(k + 1) % n];
    if (ref_cross(prev, cur, next) <= 0) return false;
    for (const Vertex& p : poly) {
        if (p == prev || p == cur || p == next) continue;
        if (ref_cross(prev, cur, p) >= 0 && ref_cross(cur, next, p) >= 0 && ref_cross(next, prev, p) >= 0) return false;
    }
    return true;
}

struct Reference {
    std::vector<Triangle> triangles;
    bool failed = false;
};

// The plain procedure, cubic: cut the first ear, rescan from the start.
Reference reference(std::vector<Vertex> poly) {
    Reference out;
    if (poly.size() < 3) return out;
    __int128 twice_area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vertex a = poly[i], b = poly[(i + 1) % poly.size()];
        twice_area += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
    }
    if (twice_area < 0) std::reverse(poly.begin(), poly.end());
    while (poly.size() > 3) {
        size_t ear = poly.size();
        for (size_t k = 0; k < poly.size(); ++k) {
            if (ref_is_ear(poly, k)) {
                ear = k;
                break;
            }
        }
        if (ear == poly.size()) {
            out.failed = true;
            return out;
        }
        const size_t n = poly.size();
        out.triangles.push_back({poly[(ear + n - 1) % n], poly[ear], poly[(ear + 1) % n]});
        poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(ear));
    }
    out.triangles.push_back({poly[0], poly[1], poly[2]});
    return out;
}

void expect_same_as_reference(const std::vector<Vertex>& v, const char* what, int round) {
    const Reference want = reference(v);
    const qel::util::CollectWarnings warnings;
    const std::vector<Triangle> got = triangulate_polygon(v);
    ASSERT_EQ(got, want.triangles) << what << " round " << round << " (" << v.size() << " vertices)";
    ASSERT_EQ(!warnings.lines().empty(), want.failed) << what << " round " << round;
}

// A polygon around the origin with random radii: simple, mostly concave.
std::vector<Vertex> star(std::mt19937& rng, size_t n, int radius) {
    std::uniform_int_distribution<int> r(radius / 10, radius);
    std::vector<Vertex> v;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * 3.141592653589793 * static_cast<double>(i) / static_cast<double>(n);
        const int d = r(rng);
        v.push_back({static_cast<int32_t>(std::lround(d * std::cos(t))), static_cast<int32_t>(std::lround(d * std::sin(t)))});
    }
    return v;
}

std::vector<Vertex> spiral(size_t turns_points) {
    std::vector<Vertex> v;
    for (size_t i = 0; i < turns_points; ++i) {
        const double t = 0.05 * static_cast<double>(i), r = 100 + 20.0 * static_cast<double>(i);
        v.push_back({static_cast<int32_t>(r * std::cos(t)), static_cast<int32_t>(r * std::sin(t))});
    }
    for (size_t i = turns_points; i-- > 0;) {
        const double t = 0.05 * static_cast<double>(i), r = 110 + 20.0 * static_cast<double>(i);
        v.push_back({static_cast<int32_t>(r * std::cos(t)), static_cast<int32_t>(r * std::sin(t))});
    }
    return v;
}

}  // namespace

TEST(TriangulationReference, RandomSimpleAndDegenerateInputs) {
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        // Tiny coordinate ranges give duplicates, collinear runs, touching
        // and crossing edges: the failure path and ties in the ear tests.
        const size_t n = 3 + rng() % 12;
        const int range = 1 + static_cast<int>(rng() % 6);
        std::uniform_int_distribution<int> c(-range, range);
        std::vector<Vertex> v;
        for (size_t i = 0; i < n; ++i) v.push_back({c(rng), c(rng)});
        expect_same_as_reference(v, "random", round);
        if (HasFatalFailure()) return;
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<Vertex> v = star(rng, 4 + rng() % 60, 1 + static_cast<int>(rng() % 1000));
        if (rng() % 2) std::reverse(v.begin(), v.end());
        if (rng() % 4 == 0 && v.size() > 4) v[rng() % v.size()] = v[rng() % v.size()];  // a repeated vertex
        expect_same_as_reference(v, "star", round);
        if (HasFatalFailure()) return;
    }
    // Wide coordinates: wrapped cross products (spans of 2^31 and more) and
    // spans just below that at either end of the range.
    constexpr int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const int32_t picks[] = {lo, lo + 1, lo / 2, -1, 0, 1, hi / 2, hi - 1, hi};
    std::uniform_int_distribution<int32_t> any(lo, hi), upper(hi - (hi - 1), hi), lower(lo, -1);
    for (int round = 0; round < 3000; ++round) {
        const size_t n = 3 + rng() % 10;
        const int kind = round % 4;
        std::vector<Vertex> v;
        for (size_t i = 0; i < n; ++i) {
            if (kind == 0) v.push_back({picks[rng() % 9], picks[rng() % 9]});
            else if (kind == 1) v.push_back({any(rng), any(rng)});
            else if (kind == 2) v.push_back({upper(rng), upper(rng)});
            else v.push_back({lower(rng), lower(rng)});
        }
        expect_same_as_reference(v, "wide", round);
        if (HasFatalFailure()) return;
    }
    expect_same_as_reference(spiral(30), "spiral", 0);  // 60 vertices: still ear clipping
}

// Polygons of more than 64 vertices go through the plane sweep. Checked
// against an independent oracle: every triangle counter-clockwise with
// vertices of the polygon, the areas adding up exactly to the polygon's,
// and the triangles together covering exactly the polygon (the area of the
// symmetric difference of their union and the polygon is 0).
TEST(TriangulationSweep, CoversLargePolygonsExactly) {
    std::mt19937 rng(31337);
    const auto twice_area = [](const std::vector<Vertex>& v) {
        __int128 a = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            const Vertex p = v[i], q = v[(i + 1) % v.size()];
            a += __int128{p.x} * q.y - __int128{q.x} * p.y;
        }
        return a;
    };
    const auto comb = [](int teeth) {
        std::vector<Vertex> v{{0, 0}, {teeth * 20, 0}};
        for (int t = teeth; t-- > 0;) {
            v.push_back({t * 20 + 10, 100 + (t % 7) * 13});
            v.push_back({t * 20 + 10, 10});
            v.push_back({t * 20, 10});
            v.push_back({t * 20, 100 + (t % 5) * 17});
        }
        v.pop_back();  // the last tooth ends on the left edge
        v.back().x = 0;
        return v;
    };
    std::vector<std::pair<std::string, std::vector<Vertex>>> cases;
    for (int r = 0; r < 10; ++r) {
        std::vector<Vertex> s = star(rng, 65 + rng() % 150, 1'000'000);
        if (r % 2) std::reverse(s.begin(), s.end());
        cases.emplace_back("star " + std::to_string(r), s);
    }
    cases.emplace_back("spiral", spiral(100));
    cases.emplace_back("comb", comb(60));
    // Collinear runs and repeated vertices along a rectilinear outline.
    std::vector<Vertex> stairs;
    for (int i = 0; i < 100; ++i) {
        stairs.push_back({i * 10, i * 10});
        stairs.push_back({i * 10 + 5, i * 10});
        stairs.push_back({i * 10 + 10, i * 10});
        stairs.push_back({i * 10 + 10, i * 10});
    }
    stairs.push_back({1000, 1000});
    stairs.push_back({0, 1000});
    cases.emplace_back("stairs", stairs);
    for (const auto& [name, v] : cases) {
        const qel::util::CollectWarnings warnings;
        const std::vector<Triangle> t = triangulate_polygon(v);
        EXPECT_TRUE(warnings.lines().empty()) << name;
        __int128 sum = 0;
        std::vector<std::vector<Vertex>> tri_contours;
        for (const Triangle& tr : t) {
            const std::vector<Vertex> c(tr.begin(), tr.end());
            const __int128 a = twice_area(c);
            EXPECT_GT(a, 0) << name;
            sum += a;
            tri_contours.push_back(c);
        }
        const __int128 whole = twice_area(v);
        EXPECT_TRUE(sum == (whole < 0 ? -whole : whole)) << name;
        const auto diff = [](const std::vector<std::vector<Vertex>>& a, const std::vector<std::vector<Vertex>>& b) {
            __int128 x = 0;
            for (const auto& c : clipper::overlay_int(a, b, clipper::BoolOp::Difference)) x += clipper::twice_signed_area(c);
            return x;
        };
        EXPECT_TRUE(diff({v}, tri_contours) == 0) << name << ": part of the polygon has no triangle";
        EXPECT_TRUE(diff(tri_contours, {v}) == 0) << name << ": a triangle leaves the polygon";
    }
}

// Twice the signed area of a closed outline (exact in 128 bits).
__int128 twice_area(const std::vector<Vertex>& v) {
    __int128 a = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Vertex& p = v[i];
        const Vertex& q = v[(i + 1) % v.size()];
        a += static_cast<__int128>(p.x) * q.y - static_cast<__int128>(q.x) * p.y;
    }
    return a;
}

// A comb: n teeth hanging from a bar, every notch a reflex vertex, so that
// nearly every ear test has many reflex vertices to look at.
std::vector<Vertex> comb(int32_t teeth) {
    std::vector<Vertex> v{{0, 0}};
    for (int32_t i = 0; i < teeth; ++i) {
        v.push_back({20 * i + 10, 0});
        v.push_back({20 * i + 10, 1000});
        v.push_back({20 * i + 20, 1000});
        v.push_back({20 * i + 20, 0});
    }
    v.push_back({20 * teeth + 10, 0});
    v.push_back({20 * teeth + 10, 2000});
    v.push_back({0, 2000});
    return v;
}

// Thousands of vertices used to take minutes (each cut rescanned every
// vertex against every other). Large concave outlines of different kinds:
// the spiral (ears come in order), the comb (reflex vertices everywhere) and
// a random star (ears anywhere). Each must give n - 2 triangles covering
// exactly the outline's area.
TEST(TriangulationReference, LargeConcavePolygonsComplete) {
    std::mt19937 rng(7);
    const std::pair<const char*, std::vector<Vertex>> cases[] = {
        {"spiral", spiral(2000)},
        {"comb", comb(1000)},
        {"star", star(rng, 4000, 1000000)},
    };
    for (const auto& [what, v] : cases) {
        const qel::util::CollectWarnings warnings;
        const std::vector<Triangle> t = triangulate_polygon(v);
        EXPECT_TRUE(warnings.lines().empty()) << what;
        ASSERT_EQ(t.size(), v.size() - 2) << what;
        __int128 covered = 0;
        for (const Triangle& tri : t) {
            const __int128 a = twice_area({tri[0], tri[1], tri[2]});
            covered += a < 0 ? -a : a;
        }
        const __int128 whole = twice_area(v);
        EXPECT_TRUE(covered == (whole < 0 ? -whole : whole)) << what;
    }
}
