#pragma once
// Regions compared as point sets: the area of their symmetric difference
// through the float boolean engine, independent of how either side splits
// its region into shapes.
#include <cmath>
#include <vector>

#include "geo/boolean_f64.hpp"
#include "geo/shape.hpp"

namespace qel::region_oracle {

inline std::vector<geo::PolygonF64> polygons_of(const std::vector<geo::Shape>& shapes) {
    std::vector<geo::PolygonF64> out;
    for (const geo::Shape& s : shapes)
        for (geo::PolygonF64& p : s.to_polygon_f64s()) out.push_back(std::move(p));
    return out;
}

inline double area_of(const std::vector<geo::PolygonF64>& contours) {
    double a = 0.0;
    for (const geo::PolygonF64& c : contours) a += c.signed_area();
    return a;
}

inline double minus_area(const std::vector<geo::PolygonF64>& a, const std::vector<geo::PolygonF64>& b) {
    return a.empty() ? 0.0 : area_of(geo::difference_f64(a, b).value());  // b empty: the union of a
}

// Area of (A \ B) plus area of (B \ A).
inline double xor_area(const std::vector<geo::Shape>& a, const std::vector<geo::Shape>& b) {
    const auto pa = polygons_of(a), pb = polygons_of(b);
    return minus_area(pa, pb) + minus_area(pb, pa);
}

inline double union_area(const std::vector<geo::Shape>& a) {
    const auto pa = polygons_of(a);
    return pa.empty() ? 0.0 : area_of(geo::difference_f64(pa, {}).value());
}

}  // namespace qel::region_oracle
