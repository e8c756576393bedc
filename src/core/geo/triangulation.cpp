#include "geo/triangulation.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

#include "geo/monotone_triangulation.hpp"
#include "geo/predicates.hpp"
#include "util/warning_sink.hpp"

namespace qel::geo {
namespace {

// The ear test's own turn: differences are formed in 32-bit (wrapping)
// arithmetic and multiplied in 64-bit, as the documented procedure does
// (polygons spanning less than 2^31 units per axis are exact, and there it
// equals exact_cross; wider ones keep the documented wrapped answer).
int64_t cross(Vertex o, Vertex a, Vertex b) {
    const int64_t ax = wrap_sub(a.x, o.x), ay = wrap_sub(a.y, o.y);
    const int64_t bx = wrap_sub(b.x, o.x), by = wrap_sub(b.y, o.y);
    return ax * by - ay * bx;
}

bool inside_or_on(Vertex prev, Vertex cur, Vertex next, Vertex p) {
    return cross(prev, cur, p) >= 0 && cross(cur, next, p) >= 0 && cross(next, prev, p) >= 0;
}

constexpr size_t kEarClippingLimit = 64;

std::vector<Triangle> ear_clipping(std::span<const Vertex> vertices);

}  // namespace

// The procedure whose result this is: while more than three vertices are
// left, cut the first ear (lowest position) of the current polygon, where
// vertex k is an ear when it turns left (positive cross product) and no
// vertex of the polygon other than the three corners (compared by value)
// lies inside or on the triangle (prev, k, next). Run literally, each cut
// rescans every vertex against every other: cubic time, minutes for a few
// thousand vertices (a spiral read from a file).
//
// The same cuts come out of keeping each vertex's ear status up to date:
// cutting vertex e changes the triangles of its two neighbours only (they
// are classified anew) and otherwise only removes e's own point. So a
// blocked vertex remembers one point that blocks it (its witness), and only
// the vertices whose witness was e look for another. The ears are kept
// ordered by position. Blocking points are looked up in a list sorted by x,
// within the triangle's box; that is exact when the polygon spans less than
// 2^31 per axis (the cross products are exact then). Wider polygons, whose
// wrapped products may find a point outside the box, scan every vertex.
std::vector<Triangle> triangulate_polygon(std::span<const Vertex> vertices) {
    std::vector<Triangle> triangles;
    if (vertices.size() < 3) return triangles;
    // Large polygons: the sweep, O(n log n) whatever their shape (ear
    // clipping is quadratic on spiky ones, a star of 32,000 vertices took
    // seconds). Which triangles a polygon gets is internal; small ones keep
    // the ear clipping's, and the sweep hands back what it cannot take
    // (edges that touch or cross), which ear clipping then tries.
    if (vertices.size() > kEarClippingLimit && triangulate_monotone(vertices, triangles)) return triangles;
    return ear_clipping(vertices);
}

namespace {

std::vector<Triangle> ear_clipping(std::span<const Vertex> vertices) {
    std::vector<Triangle> triangles;
    if (vertices.size() < 3) return triangles;
    std::vector<Vertex> poly(vertices.begin(), vertices.end());
    if (twice_signed_area(poly) < 0) std::reverse(poly.begin(), poly.end());
    const size_t n = poly.size();
    constexpr size_t kNone = static_cast<size_t>(-1);
    triangles.reserve(n - 2);

    // The current polygon as a ring over the original positions; positions
    // keep their order, so the lowest live position is the first vertex.
    std::vector<size_t> prev(n), next(n);
    for (size_t i = 0; i < n; ++i) {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    std::vector<char> alive(n, 1);
    std::vector<size_t> witness(n, kNone);      // a live point blocking the vertex's triangle
    std::vector<std::vector<size_t>> watchers(n);  // vertices that may have this point as witness
    std::set<size_t> ears;

    int64_t min_x = poly[0].x, max_x = poly[0].x, min_y = poly[0].y, max_y = poly[0].y;
    for (const Vertex& v : poly) {
        min_x = std::min<int64_t>(min_x, v.x), max_x = std::max<int64_t>(max_x, v.x);
        min_y = std::min<int64_t>(min_y, v.y), max_y = std::max<int64_t>(max_y, v.y);
    }
    const bool boxed = max_x - min_x < (int64_t{1} << 31) && max_y - min_y < (int64_t{1} << 31);
    std::vector<size_t> by_x(n);
    for (size_t i = 0; i < n; ++i) by_x[i] = i;
    std::sort(by_x.begin(), by_x.end(), [&](size_t a, size_t b) { return poly[a].x < poly[b].x; });

    const auto blocks = [&](size_t j, Vertex p) {
        const Vertex a = poly[prev[j]], b = poly[j], c = poly[next[j]];
        return !(p == a || p == b || p == c) && inside_or_on(a, b, c, p);
    };
    const auto find_blocker = [&](size_t j) -> size_t {
        if (!boxed) {
            for (size_t i = 0; i < n; ++i)
                if (alive[i] && blocks(j, poly[i])) return i;
            return kNone;
        }
        const Vertex a = poly[prev[j]], b = poly[j], c = poly[next[j]];
        const int32_t lo_x = std::min({a.x, b.x, c.x}), hi_x = std::max({a.x, b.x, c.x});
        const int32_t lo_y = std::min({a.y, b.y, c.y}), hi_y = std::max({a.y, b.y, c.y});
        auto it = std::lower_bound(by_x.begin(), by_x.end(), lo_x,
                                   [&](size_t i, int32_t x) { return poly[i].x < x; });
        for (; it != by_x.end() && poly[*it].x <= hi_x; ++it) {
            const size_t i = *it;
            if (poly[i].y < lo_y || poly[i].y > hi_y || !alive[i]) continue;
            if (blocks(j, poly[i])) return i;
        }
        return kNone;
    };
    const auto settle = [&](size_t j) {  // j is convex; find its witness or make it an ear
        const size_t w = find_blocker(j);
        witness[j] = w;
        if (w == kNone)
            ears.insert(j);
        else
            watchers[w].push_back(j);
    };
    const auto classify = [&](size_t j) {
        ears.erase(j);
        witness[j] = kNone;
        if (cross(poly[prev[j]], poly[j], poly[next[j]]) > 0) settle(j);
    };
    for (size_t j = 0; j < n; ++j) classify(j);

    size_t left = n;
    while (left > 3) {
        if (ears.empty()) {
            util::warn("triangulation failed: no ear found. polygon might be self-intersecting.");
            return triangles;
        }
        const size_t e = *ears.begin();
        const size_t a = prev[e], c = next[e];
        triangles.push_back({poly[a], poly[e], poly[c]});
        ears.erase(e);
        alive[e] = 0;
        --left;
        next[a] = c;
        prev[c] = a;
        std::vector<size_t> watching;
        watching.swap(watchers[e]);
        for (size_t j : watching) {
            // Stale entries (re-classified since, or cut) are passed over.
            if (alive[j] && j != a && j != c && witness[j] == e) settle(j);
        }
        classify(a);
        classify(c);
    }
    size_t first = 0;
    while (!alive[first]) ++first;
    triangles.push_back({poly[first], poly[next[first]], poly[next[next[first]]]});
    return triangles;
}

}  // namespace
}  // namespace qel::geo
