#pragma once
// The set oracles of the region tests: a region as signed contours (outers
// counter-clockwise, holes clockwise), the plain union of pushed shapes
// (one Clipper union of all of them), and exact areas of a region and of
// the symmetric difference of two.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

}  // namespace region_oracle
