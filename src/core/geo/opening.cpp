#include "geo/opening.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "geo/clipper_adapter.hpp"

namespace qel::geo {
namespace {

size_t vertex_count(const PolygonWithHolesF64& r) {
    size_t n = r.outer.vertices().size();
    for (const PolygonF64& h : r.holes) n += h.vertices().size();
    return n;
}

// region minus opened. A large region (a comb of thousands of teeth) goes
// through the tiled fill: one scanline pass would cross every tooth at
// once; the set is the same, the contour order the tiled fill's own.
std::vector<PolygonF64> lost_parts(const PolygonWithHolesF64& region, std::span<const PolygonWithHolesF64> opened) {
    const std::span<const PolygonWithHolesF64> subject(&region, 1);
    if (vertex_count(region) <= clipper::kTiledOffsetVertices) return difference_regions_f64(subject, opened);
    clipper::F64Contours a, b;
    append_wound(region, a);
    for (const PolygonWithHolesF64& o : opened) append_wound(o, b);
    std::vector<PolygonF64> out;
    for (auto& c : clipper::overlay_f64_wound_tiled(a, b, clipper::BoolOp::Difference))
        out.emplace_back(std::move(c), PolygonKind::Unclassified);
    return out;
}

}  // namespace

std::vector<PolygonWithHolesF64> opening_losses(const PolygonWithHolesF64& region, double half, double eps,
                                                double min_area) {
    const double area = std::fabs(region.area());
    const auto whole = [&]() -> std::vector<PolygonWithHolesF64> {
        if (area > min_area) return {region};
        return {};
    };
    std::vector<PolygonWithHolesF64> eroded = group_polygons_with_holes(offset_with_holes_f64(region, -half));
    if (eroded.empty()) return whole();
    double eroded_area = 0.0;
    for (const PolygonWithHolesF64& e : eroded) eroded_area += std::fabs(e.area());
    if (area <= eroded_area) return whole();
    std::vector<PolygonF64> opened_flat;
    for (const PolygonWithHolesF64& e : eroded) {
        std::vector<PolygonF64> d = offset_with_holes_f64(e, half);
        for (PolygonF64& p : d) opened_flat.push_back(std::move(p));
    }
    if (opened_flat.empty()) return whole();
    // The dilated pieces may overlap one another; the wound overlay of the
    // difference counts them together (non-zero), holes staying holes.
    const std::vector<PolygonWithHolesF64> opened = group_polygons_with_holes(std::move(opened_flat));
    std::vector<PolygonWithHolesF64> removed = group_polygons_with_holes(lost_parts(region, opened));
    std::vector<PolygonWithHolesF64> out;
    for (const PolygonWithHolesF64& piece : removed) {
        std::vector<PolygonWithHolesF64> shrunk = group_polygons_with_holes(offset_with_holes_f64(piece, -eps));
        for (const PolygonWithHolesF64& s : shrunk) {
            for (PolygonWithHolesF64& c : group_polygons_with_holes(offset_with_holes_f64(s, eps)))
                if (std::fabs(c.area()) > min_area) out.push_back(std::move(c));
        }
    }
    return out;
}

}  // namespace qel::geo
