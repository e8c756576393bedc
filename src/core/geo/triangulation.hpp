#pragma once
// Triangulation on integer coordinates: a plane sweep for polygons of more
// than 64 vertices (geo/monotone_triangulation.hpp), ear clipping for the
// rest and for what the sweep cannot take.
#include <array>
#include <span>
#include <vector>

#include "geo/vertex.hpp"

namespace qel::geo {

using Triangle = std::array<Vertex, 3>;

// Triangles of a simple polygon given in either winding. When the ear
// clipping finds no ear (self-intersecting or degenerate input) the warning
// "triangulation failed: ..." is raised (util::warn) and the triangles found
// so far are returned.
std::vector<Triangle> triangulate_polygon(std::span<const Vertex> vertices);

}  // namespace qel::geo
