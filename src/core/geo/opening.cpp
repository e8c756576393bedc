#include "geo/opening.hpp"

#include <cmath>
#include <span>

namespace qel::geo {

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
    const std::span<const PolygonWithHolesF64> subject(&region, 1);
    std::vector<PolygonWithHolesF64> removed = group_polygons_with_holes(difference_regions_f64(subject, opened));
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
