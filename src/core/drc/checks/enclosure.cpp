/*
 * Finds inner-layer material that the outer layer does not enclose by the margin.
 * check_min_enclosure gathers both layers' float polygons, and min_enclosure_of_polygons unites
 * the touching shapes of each layer. Each outer region is then eroded by the margin and the pieces
 * are indexed by box. From each inner piece it subtracts the eroded pieces whose boxes meet it,
 * and each region left over is one violation measured by its area.
 */
#include "drc/checks/enclosure.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "drc/checks/shared.hpp"
#include "geo/polygon_with_holes.hpp"
#include "geo/predicates.hpp"
#include "util/interruption.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc::checks {

using namespace qel::rules;

using geo::PolygonF64;
using geo::PolygonWithHolesF64;

std::vector<Violation> check_min_enclosure(const library::Cell& cell, const tech::Technology& tech,
                                           uint16_t outer_layer, uint16_t outer_datatype, uint16_t inner_layer,
                                           uint16_t inner_datatype, const DRCRule& rule, uint32_t margin) {
    const std::vector<PolygonF64> inner_polys = layer_polygon_f64s(cell, inner_layer);
    // With no inner shapes there is nothing to enclose, so the outer layer is never gathered.
    if (inner_polys.empty()) return {};
    const std::vector<PolygonF64> outer_polys = layer_polygon_f64s(cell, outer_layer);
    return min_enclosure_of_polygons(outer_polys, inner_polys, cell.name, tech, outer_layer, outer_datatype,
                                     inner_layer, inner_datatype, rule, margin);
}

std::vector<Violation> min_enclosure_of_polygons(std::span<const PolygonF64> outer_polys,
                                                 std::span<const PolygonF64> inner_polys, std::string_view cell_name,
                                                 const tech::Technology& tech, uint16_t outer_layer,
                                                 uint16_t outer_datatype, uint16_t inner_layer,
                                                 uint16_t inner_datatype, const DRCRule& rule, uint32_t margin) {
    std::vector<Violation> out;
    if (inner_polys.empty()) return out;
    const std::vector<PolygonWithHolesF64> inner = geo::unite_touching_f64(inner_polys);
    const std::vector<PolygonWithHolesF64> outer = geo::unite_touching_f64(outer_polys);

    // The outer material eroded by the margin; a hole of the outer grows.
    std::vector<PolygonWithHolesF64> shrunk;
    util::InterruptPoint point(16);
    for (const PolygonWithHolesF64& o : outer) {
        point.step();
        // A negative offset erodes, and one outer region may split into several pieces, each
        // indexed on its own.
        for (PolygonWithHolesF64& s : geo::group_polygons_with_holes(geo::offset_with_holes_f64(o, -double(margin))))
            shrunk.push_back(std::move(s));
    }
    util::SpatialIndex index;
    {
        std::vector<util::SpatialIndex::Entry> entries;
        for (size_t k = 0; k < shrunk.size(); ++k)
            entries.push_back({geo::index_box(shrunk[k].outer.aabb()), static_cast<uint32_t>(k)});
        index.insert_many(entries);
    }

    const std::string inner_label = tech.layer_label({inner_layer, inner_datatype});
    const std::string outer_label = tech.layer_label({outer_layer, outer_datatype});
    const ids::LayerId inner_id{inner_layer, inner_datatype};
    std::vector<uint32_t> hits;
    std::vector<PolygonWithHolesF64> clip;
    for (const PolygonWithHolesF64& piece : inner) {
        point.step();
        // What of this inner piece lies outside the shrunk outer: only the
        // shrunk regions near it can take anything away.
        hits.clear();
        index.query(geo::index_box(piece.outer.aabb()), [&](uint32_t k) { hits.push_back(k); });
        // Sorting makes clip follow shrunk order whatever order the index reports, so the
        // difference comes out the same every run.
        std::sort(hits.begin(), hits.end());
        clip.clear();
        for (uint32_t k : hits) clip.push_back(shrunk[k]);
        std::vector<PolygonWithHolesF64> residue;
        // No eroded region nearby, say no outer material at all, leaves the whole piece as
        // residue.
        if (clip.empty()) {
            residue.push_back(piece);
        } else {
            residue = geo::group_polygons_with_holes(
                geo::difference_regions_f64(std::span<const PolygonWithHolesF64>(&piece, 1), clip));
        }
        for (PolygonWithHolesF64& r : residue) {
            // Outer edge at x 0, inner box from x 2 to 12 and 10 tall, margin 5: the eroded edge
            // sits at x 5, leaving a 3 by 10 strip of area 30.
            const double area = std::fabs(r.area());
            // The marker keeps only the residue's outer ring; its holes still count against the
            // area above.
            out.push_back(make_violation(
                cell_name, outer_layer, outer_datatype, inner_id, rule, area, static_cast<double>(margin),
                ViolationRegion{std::move(r.outer)}, margin,
                fmt::format("inner layer {} not enclosed by {} DBU on outer layer {} (residual area {:.0f} DBU²)",
                            inner_label, margin, outer_label, area)));
        }
    }
    return out;
}

}  // namespace qel::drc::checks
