#pragma once
// Random targets for the legalizer's oracle and property tests: simple
// star-shaped polygons with integer vertices, some snapped to a coarse grid
// so that their edges run along block edges and through block corners.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace qel::legalize::oracle {

inline geo::PolygonF64 random_star(std::mt19937& rng, int vertices, double radius, int snap) {
    std::uniform_real_distribution<double> angle(0, 2 * M_PI);
    std::uniform_real_distribution<double> r(0.25 * radius, radius);
    std::uniform_int_distribution<int> centre(-50, 50);
    std::vector<double> angles(vertices);
    for (double& a : angles) a = angle(rng);
    std::sort(angles.begin(), angles.end());
    const double cx = centre(rng), cy = centre(rng);
    std::vector<geo::Vector2> pts;
    for (double a : angles) {
        const double rr = r(rng);
        double x = std::round((cx + rr * std::cos(a)) / snap) * snap;
        double y = std::round((cy + rr * std::sin(a)) / snap) * snap;
        if (!pts.empty() && pts.back() == geo::Vector2{x, y}) continue;
        pts.push_back({x, y});
    }
    while (pts.size() > 1 && pts.back() == pts.front()) pts.pop_back();
    return geo::PolygonF64(std::move(pts), geo::PolygonKind::Unclassified);
}

}  // namespace qel::legalize::oracle
