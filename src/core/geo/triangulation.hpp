#pragma once
// Ear-clipping triangulation on integer coordinates.
#include <array>
#include <span>
#include <vector>

#include "geo/vertex.hpp"

namespace qel::geo {

using Triangle = std::array<Vertex, 3>;

// Triangles of a simple polygon given in either winding. When no ear can be
// found (self-intersecting or degenerate input) a line is written to
// standard error and the triangles found so far are returned.
std::vector<Triangle> triangulate_polygon(std::span<const Vertex> vertices);

}  // namespace qel::geo
