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
template <class Ends, class Direction>
bool winding_contains(std::size_t n, double eps, Ends ends, Direction direction) {
    int winding = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [f, e] = ends(i);
        if (std::fabs(f.y) <= eps && std::fabs(e.y) <= eps) {
            if (std::min(f.x, e.x) - eps <= 0 && 0 <= std::max(f.x, e.x) + eps) return true;
            continue;
        }
        const double side = f.y * e.y;
        if (side > 0) continue;
        const auto [d, manhattan] = direction(i, f, e);
        const double c = f.y * d.x - f.x * d.y;
        if (manhattan * eps + eps * eps >= std::fabs(c)) return true;
        const int weight = side < 0 ? 2 : 1;
        if (d.y > 0 && c > 0)
            winding += weight;
        else if (d.y <= 0 && c < 0)
            winding -= weight;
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
