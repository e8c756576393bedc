#include "geo/triangulation.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace qel::geo {
namespace {

// Differences are formed in 32-bit (wrapping) arithmetic and multiplied in
// 64-bit: polygons spanning less than 2^31 units per axis are exact.
int64_t cross(Vertex o, Vertex a, Vertex b) {
    const int64_t ax = wrap_sub(a.x, o.x), ay = wrap_sub(a.y, o.y);
    const int64_t bx = wrap_sub(b.x, o.x), by = wrap_sub(b.y, o.y);
    return ax * by - ay * bx;
}

bool inside_or_on(Vertex prev, Vertex cur, Vertex next, Vertex p) {
    return cross(prev, cur, p) >= 0 && cross(cur, next, p) >= 0 && cross(next, prev, p) >= 0;
}

bool is_ear(const std::vector<Vertex>& poly, size_t k) {
    const size_t n = poly.size();
    const Vertex prev = poly[(k + n - 1) % n], cur = poly[k], next = poly[(k + 1) % n];
    if (cross(prev, cur, next) <= 0) return false;
    for (const Vertex& p : poly) {
        if (p == prev || p == cur || p == next) continue;
        if (inside_or_on(prev, cur, next, p)) return false;
    }
    return true;
}

}  // namespace

std::vector<Triangle> triangulate_polygon(std::span<const Vertex> vertices) {
    std::vector<Triangle> triangles;
    if (vertices.size() < 3) return triangles;
    std::vector<Vertex> poly(vertices.begin(), vertices.end());
    // Each term is below 2^63 in magnitude, but their sum is not: it is
    // accumulated in 128 bits so only its sign, which is all we use, matters.
    __int128 twice_area = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vertex a = poly[i], b = poly[(i + 1) % poly.size()];
        twice_area += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
    }
    if (twice_area < 0) std::reverse(poly.begin(), poly.end());
    triangles.reserve(poly.size() - 2);
    while (poly.size() > 3) {
        size_t ear = poly.size();
        for (size_t k = 0; k < poly.size(); ++k) {
            if (is_ear(poly, k)) {
                ear = k;
                break;
            }
        }
        if (ear == poly.size()) {
            std::fputs("triangulation failed: no ear found. polygon might be self-intersecting.\n", stderr);
            return triangles;
        }
        const size_t n = poly.size();
        triangles.push_back({poly[(ear + n - 1) % n], poly[ear], poly[(ear + 1) % n]});
        poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(ear));
    }
    triangles.push_back({poly[0], poly[1], poly[2]});
    return triangles;
}

}  // namespace qel::geo
