#pragma once
// Point containment on float vertex lists (implicitly closed), with a
// boundary tolerance eps: a point within about eps of the outline counts as
// inside.
#include <span>

#include "geo/vector2.hpp"

namespace qel::geo {

// Non-zero winding, or within eps of an edge. An empty list: false.
bool point_in_polygon(std::span<const Vector2> vertices, double x, double y, double eps);
// The same for a convex polygon (either winding), in O(log n) by a binary
// search for the wedge at vertex 0. Fewer than 3 vertices: false.
bool point_in_convex_polygon(std::span<const Vector2> vertices, double x, double y, double eps);
// The cross-product walk: no two non-zero turns of opposite sign. At most 3
// vertices are convex.
bool is_convex_f64(std::span<const Vector2> vertices);

}  // namespace qel::geo
