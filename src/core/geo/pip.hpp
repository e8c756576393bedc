#pragma once
// Point containment on float vertex lists (implicitly closed), with a
// boundary tolerance eps: a point within about eps of the outline counts as
// inside.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>

#include "geo/vector2.hpp"

namespace qel::geo {

// Non-zero winding, or within eps of an edge. An empty list: false.
bool point_in_polygon(std::span<const Vector2> vertices, double x, double y, double eps);

// The loop behind point_in_polygon, over n edges from any source (a vertex
// list, or edges prepared once): `ends(i)` gives edge i's start and end
// relative to the query point, as a pair {f, e}; `direction(i, f, e)` gives
// the edge vector and its |dx| + |dy| as a pair, read only for edges that
// cross the query's horizontal line.
//
// One edge of that loop: f and e are the edge's ends relative to the query
// point, `direction()` gives {edge vector, |dx| + |dy|} and is read only for
// an edge that crosses the query's horizontal line. Returns the edge's part
// of twice the winding number; sets `on` (and returns 0) when the point
// lies within eps of the edge. Callers that visit edges in their own order
// (an index query) sum the terms themselves: the answer does not depend on
// the order.
template <class Direction>
int winding_term(Vector2 f, Vector2 e, double eps, Direction direction, bool& on) {
    if (std::fabs(f.y) <= eps && std::fabs(e.y) <= eps) {
        if (std::min(f.x, e.x) - eps <= 0 && 0 <= std::max(f.x, e.x) + eps) on = true;
        return 0;
    }
    const double side = f.y * e.y;
    if (side > 0) return 0;
    const auto [d, manhattan] = direction();
    const double c = f.y * d.x - f.x * d.y;
    if (manhattan * eps + eps * eps >= std::fabs(c)) {
        on = true;
        return 0;
    }
    const int weight = side < 0 ? 2 : 1;
    if (d.y > 0 && c > 0) return weight;
    if (d.y <= 0 && c < 0) return -weight;
    return 0;
}

template <class Ends, class Direction>
bool winding_contains(std::size_t n, double eps, Ends ends, Direction direction) {
    int winding = 0;
    bool on = false;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [f, e] = ends(i);
        winding += winding_term(f, e, eps, [&] { return direction(i, f, e); }, on);
        if (on) return true;
    }
    return winding != 0;
}
// The same for a convex polygon (either winding), in O(log n) by a binary
// search for the wedge at vertex 0. Fewer than 3 vertices: false.
bool point_in_convex_polygon(std::span<const Vector2> vertices, double x, double y, double eps);
// The cross-product walk: no two non-zero turns of opposite sign. At most 3
// vertices are convex.
bool is_convex_f64(std::span<const Vector2> vertices);

}  // namespace qel::geo
