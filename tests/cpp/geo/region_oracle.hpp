#pragma once
// The set oracles of the region tests (geo/ and cache/): a region as signed
// contours (outers counter-clockwise, holes clockwise), and three ways to
// compare regions as point sets, independent of how either side splits its
// region into shapes:
//  - exact areas of a region and of the symmetric difference of two,
//    through one Clipper union of all the contours (plain_union,
//    expect_same_region);
//  - the same in float DBU through the float boolean engine (xor_area,
//    union_area: the interaction cache's float pieces);
//  - pixels (expect_same_pixels): the unit squares whose centres a
//    rectilinear region covers, counted row by row from the contours'
//    vertical edges alone. No boolean engine takes part, so it also checks
//    the engine the other two lean on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geo/boolean_f64.hpp"
#include "geo/boundary.hpp"
#include "geo/clipper_adapter.hpp"

namespace region_oracle {

using namespace qel::geo;

using Contours = std::vector<std::vector<Vertex>>;

inline Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }

// Exact area of the region given by signed contours (positive winding).
inline __int128 twice_area(const Contours& signed_contours) {
    __int128 a = 0;
    for (const auto& c : clipper::overlay_int_signed(signed_contours, {}, clipper::BoolOp::UnionSubject))
        a += clipper::twice_signed_area(c);
    return a;
}

inline std::vector<Vertex> oriented(std::vector<Vertex> v, bool hole) {
    if ((clipper::twice_signed_area(v) < 0) != hole) std::reverse(v.begin(), v.end());
    return v;
}

// What a Boundary holds, as signed contours (paths left out).
inline Contours region_of(const Boundary& b) {
    Contours out;
    for (size_t i = 0; i < b.size(); ++i) {
        const Shape& s = b.shapes()[i];
        if (s.is_path()) continue;
        std::vector<Vertex> v = s.to_polygon().vertices();
        if (v.size() >= 3) out.push_back(oriented(std::move(v), b.is_hole(i)));
    }
    return out;
}

// The oracle: the plain union of the pushed shapes, as signed contours.
inline Contours plain_union(const std::vector<Shape>& pushed) {
    Contours in;
    for (const Shape& s : pushed) {
        if (s.is_path()) continue;
        std::vector<Vertex> v = s.to_polygon().vertices();
        if (v.size() >= 3) in.push_back(std::move(v));
    }
    return clipper::overlay_int(in, {}, clipper::BoolOp::UnionSubject);
}

inline __int128 twice_xor_area(const Contours& a, const Contours& b) {
    __int128 x = 0;
    for (const auto& c : clipper::overlay_int_signed(a, b, clipper::BoolOp::Difference))
        x += clipper::twice_signed_area(c);
    for (const auto& c : clipper::overlay_int_signed(b, a, clipper::BoolOp::Difference))
        x += clipper::twice_signed_area(c);
    return x;
}

// Exact for axis-parallel geometry. Where slanted edges cross, every union
// rounds the crossing point to the integer grid, and unions of different
// groupings round differently: there the regions may differ by a sliver
// (at most one part in 2000 of the area).
inline void expect_same_region(const Contours& got, const Contours& want, const std::string& what, bool exact = true,
                        int parts = 2000) {
    const __int128 x = twice_xor_area(got, want), a = twice_area(got), b = twice_area(want);
    const __int128 slack = exact ? 0 : b / parts;
    EXPECT_TRUE(x <= slack) << what << ": regions differ by " << static_cast<long long>(x) << " / 2";
    EXPECT_TRUE(a - b <= slack && b - a <= slack)
        << what << ": areas " << static_cast<long long>(a) << " / 2 and " << static_cast<long long>(b) << " / 2";
}

// ---- float areas (the float boolean engine) --------------------------------

inline std::vector<PolygonF64> polygons_of(const std::vector<Shape>& shapes) {
    std::vector<PolygonF64> out;
    for (const Shape& s : shapes)
        for (PolygonF64& p : s.to_polygon_f64s()) out.push_back(std::move(p));
    return out;
}

inline double area_of(const std::vector<PolygonF64>& contours) {
    double a = 0.0;
    for (const PolygonF64& c : contours) a += c.signed_area();
    return a;
}

inline double minus_area(const std::vector<PolygonF64>& a, const std::vector<PolygonF64>& b) {
    return a.empty() ? 0.0 : area_of(difference_f64(a, b).value());  // b empty: the union of a
}

// Area of (A \ B) plus area of (B \ A).
inline double xor_area(const std::vector<Shape>& a, const std::vector<Shape>& b) {
    const auto pa = polygons_of(a), pb = polygons_of(b);
    return minus_area(pa, pb) + minus_area(pb, pa);
}

inline double union_area(const std::vector<Shape>& a) {
    const auto pa = polygons_of(a);
    return pa.empty() ? 0.0 : area_of(difference_f64(pa, {}).value());
}

// ---- pixels (no boolean engine) ---------------------------------------------

// Row y -> the runs [x0, x1) of pixels [x, x + 1] x [y, y + 1] whose centres
// have positive winding, merged and in order.
using PixelRows = std::map<int, std::vector<std::pair<int, int>>>;

// The pixels of a rectilinear region given as signed contours. The centre
// (x + 0.5, y + 0.5) never lies on an integer outline, so the winding there
// is the sum, over the vertical edges spanning row y to its right, of +1
// for an upward edge and -1 for a downward one.
inline PixelRows pixel_rows(const Contours& signed_contours) {
    std::map<int, std::vector<std::pair<int, int>>> crossings;  // row -> (x, +-1)
    for (const auto& c : signed_contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            const Vertex a = c[i], b = c[(i + 1) % c.size()];
            if (a.x != b.x) {
                EXPECT_EQ(a.y, b.y) << "pixel oracle: slanted edge";
                continue;
            }
            const int sign = b.y > a.y ? 1 : -1;
            for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y) crossings[y].push_back({a.x, sign});
        }
    }
    PixelRows rows;
    for (auto& [y, xs] : crossings) {
        std::sort(xs.begin(), xs.end());
        int right = 0;  // winding of a centre left of every crossing
        for (const auto& [x, s] : xs) right += s;
        std::vector<std::pair<int, int>> runs;
        for (size_t k = 0; k < xs.size();) {
            const int x = xs[k].first;
            for (; k < xs.size() && xs[k].first == x; ++k) right -= xs[k].second;
            if (right > 0 && k < xs.size()) {
                if (!runs.empty() && runs.back().second == x)
                    runs.back().second = xs[k].first;
                else
                    runs.push_back({x, xs[k].first});
            }
        }
        if (!runs.empty()) rows[y] = std::move(runs);
    }
    return rows;
}

// The union of rectangles, pixel by pixel (each rectangle its own
// counter-clockwise contour; an empty one covers nothing).
inline Contours rectangles_as_contours(const std::vector<AABB>& boxes) {
    Contours out;
    for (const AABB& b : boxes)
        if (b.min.x < b.max.x && b.min.y < b.max.y)
            out.push_back({{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}});
    return out;
}

inline void expect_same_pixels(const Contours& got, const Contours& want, const std::string& what) {
    const PixelRows g = pixel_rows(got), w = pixel_rows(want);
    if (g == w) return;
    for (auto it = w.begin(); it != w.end(); ++it) {
        const auto gt = g.find(it->first);
        if (gt == g.end() || gt->second != it->second) {
            ADD_FAILURE() << what << ": pixels differ first in row " << it->first;
            return;
        }
    }
    ADD_FAILURE() << what << ": pixels differ (rows covered only by the result)";
}

}  // namespace region_oracle
