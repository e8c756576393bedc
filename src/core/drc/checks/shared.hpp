#pragma once
// How the checks read a layer: every shape of every layer entry of the cell
// whose layer number is the requested one, whatever its datatype; only the
// cell's own shapes (instances are not expanded).
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "geo/cluster_union.hpp"
#include "geo/polygon_f64.hpp"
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

}  // namespace qel::drc::checks
