/*
 * Gathers a layer's shapes for the checks: for_each_layer_shape walks the matching entries and
 * polls for interruption, layer_polygon_f64s collects its output as float polygons, and
 * shape_vertex_list reads one shape's vertices.
 */
#include "drc/checks/shared.hpp"

#include "util/interruption.hpp"

namespace qel::drc::checks {

void for_each_layer_shape(const library::Cell& cell, uint16_t layer,
                          const std::function<void(const geo::Shape&)>& f) {
    // One interrupt point for all matching entries, stepped once per shape, so its count runs on
    // across datatypes.
    util::InterruptPoint point(256);
    for (const auto& [id, entry] : cell.layers()) {
        if (id.layer != layer) continue;
        for (const geo::Shape& s : entry.shapes()) {
            point.step();
            f(s);
        }
    }
}

std::vector<geo::PolygonF64> layer_polygon_f64s(const library::Cell& cell, uint16_t layer) {
    std::vector<geo::PolygonF64> out;
    for_each_layer_shape(cell, layer, [&](const geo::Shape& s) {
        std::vector<geo::PolygonF64> polys = s.to_polygon_f64s();
        for (geo::PolygonF64& p : polys) out.push_back(std::move(p));
    });
    return out;
}

std::span<const geo::Vertex> shape_vertex_list(const geo::Shape& shape, geo::Vertex (&corners)[4]) {
    if (const geo::Polygon* p = shape.polygon()) return p->vertices();
    if (const geo::Path* p = shape.path()) return p->vertices();
    // Neither polygon nor path: the box corners go into the caller's array and the returned span
    // points into it, so that array must outlive the span.
    const geo::AABB b = shape.aabb();
    corners[0] = {b.min.x, b.min.y};
    corners[1] = {b.max.x, b.min.y};
    corners[2] = {b.max.x, b.max.y};
    corners[3] = {b.min.x, b.max.y};
    return corners;
}

}  // namespace qel::drc::checks
