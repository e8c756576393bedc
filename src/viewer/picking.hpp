#pragma once
// Picking the shape under a clicked world point.
#include <cstddef>
#include <optional>
#include <span>

#include "geo/vertex.hpp"
#include "viewer/draw_list.hpp"

namespace qel::viewer {

// Whether the closed polygon contains p: a point on an edge (within half a
// DBU: |cross| <= (|dx| + |dy|) * 0.5 + 0.25 for the edge vector (dx, dy))
// is inside; otherwise the non-zero winding rule decides.
bool polygon_contains(std::span<const geo::Vertex> polygon, geo::Vertex p);

// Among the entries whose shape's box contains p (borders included) and,
// for polygons, whose outline contains it, the one with the smallest box
// area; the first in draw-list order on ties.
std::optional<size_t> pick_shape(const DrawList& items, geo::Vertex p);

}  // namespace qel::viewer
