#pragma once
// Triangulation in O(n log n): monotone pieces by a plane sweep, each cut
// into triangles with a stack (geo/triangulation.cpp uses it for all but
// small polygons).
#include <span>
#include <vector>

#include "geo/triangulation.hpp"

namespace qel::geo {

// Triangles of a simple polygon in either winding, after dropping repeated
// vertices and vertices in line with their neighbours (the region is the
// same). Returns false, leaving `out` alone, when the polygon has no area
// or the sweep meets something a simple polygon cannot hold (crossing or
// touching edges): the caller then falls back to ear clipping. On success
// the triangles are counter-clockwise and their areas add up exactly to the
// polygon's.
bool triangulate_monotone(std::span<const Vertex> vertices, std::vector<Triangle>& out);

}  // namespace qel::geo
