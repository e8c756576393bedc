#pragma once
// Snapping the ruler to the geometry under the pointer, measured on screen.
// Vertex snapping looks for the nearest vertex within 10 px, edge snapping
// for the nearest point of an edge within 14 px; earlier draw-list entries
// win ties. Both scan the draw list linearly, but skip at once every shape
// whose box is farther from the pointer than the snap radius.
#include <optional>

#include "geo/vertex.hpp"
#include "viewer/draw_list.hpp"
#include "viewer/viewport.hpp"

namespace qel::viewer {

inline constexpr float kVertexSnapRadius = 10.0f;
inline constexpr float kEdgeSnapRadius = 14.0f;

// Candidates: polygon vertices, path centre-line vertices and the corners of
// rectangle boxes (min x, min y), (max x, min y), (max x, max y), (min x, max y).
std::optional<geo::Vertex> snap_to_shape_vertex(const DrawList& items, const Viewport& view, Pos2 p);
// Candidates: polygon edges with the closing edge, path segments without
// one, the four sides of rectangle boxes; zero-length edges take no part.
std::optional<geo::Vertex> snap_to_shape_edge(const DrawList& items, const Viewport& view, Pos2 p);

}  // namespace qel::viewer
