#pragma once
// How the checks read a layer: every shape of every layer entry of the cell
// whose layer number is the requested one, whatever its datatype; only the
// cell's own shapes (instances are not expanded).
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/polygon_with_holes.hpp"
#include "geo/shape.hpp"
#include "geo/vertex.hpp"
#include "library/cell.hpp"

namespace qel::drc::checks {

// Calls f(shape) for every shape of the matching layer entries, entry by
// entry in the layer map's order, each entry's shapes in insertion order.
void for_each_layer_shape(const library::Cell& cell, uint16_t layer, const std::function<void(const geo::Shape&)>& f);

// Every shape converted by Shape::to_polygon_f64s, all results in order.
std::vector<geo::PolygonF64> layer_polygon_f64s(const library::Cell& cell, uint16_t layer);

// The vertex list of one shape as the angle and grid checks read it: a
// rectangle's four box corners (min.x, min.y), (max.x, min.y), (max.x,
// max.y), (min.x, max.y); a polygon's vertices; a path's centre line.
std::span<const geo::Vertex> shape_vertex_list(const geo::Shape& shape, geo::Vertex (&corners)[4]);

// True when the polygon can enter a union: three vertices or more, every
// coordinate finite.
bool is_union_ready(const geo::PolygonF64& polygon);

// The union of the polygons as regions with holes, computed cluster by
// cluster: polygons whose boxes touch or overlap (closed boxes, through
// the shared spatial index, transitively) are unioned together, never the
// whole layer in one sweep. Order: clusters by their first polygon, each
// cluster's regions in the order of its union's outers. A lone convex
// polygon is its own region (made counter-clockwise); a lone concave one
// still goes through the union, which splits a self-crossing outline.
// Polygons that cannot enter a union (is_union_ready) take no part.
std::vector<geo::PolygonWithHolesF64> union_pieces(std::span<const geo::PolygonF64> polygons);

// The clusters of the same rule, as lists of indices into `polygons`
// (each ascending, clusters by first member).
std::vector<std::vector<uint32_t>> touching_clusters(std::span<const geo::PolygonF64> polygons);
// The same over boxes; entries whose `take` is 0 are left out.
std::vector<std::vector<uint32_t>> touching_clusters(std::span<const geo::AABB> boxes, std::span<const char> take);

}  // namespace qel::drc::checks
