#pragma once
// The width a width finding really has. A finding is a region of the
// material (or the whole of a narrow island); its width is measured, not
// read off its box, over the material's outline that lies in the finding:
//  - from every point of it along its edge's inward normal to the first
//    outline the normal meets (the edge probe's measure, taken exactly
//    rather than at samples);
//  - between facing edges that do not overlap along their length, from
//    its part to the facing edge's nearest point (the two concave corners
//    where offset blocks join, a shifted wire's step): the Euclidean
//    measure of a foundry's width check.
// The narrowest of these is the finding's width. So an L or a T of 130 DBU
// wires measures 130 whatever its extent, a ring measures its walls, a
// dumbbell its neck, and a sharp wedge measures what its sides really
// leave near the tip (down to 0 at the tip itself). Every outline counts,
// holes included.
#include <limits>
#include <span>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/polygon_with_holes.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc::checks {

class WidthGauge {
public:
    // `islands`: the material the findings come from; a normal only meets
    // outlines of the island it starts from. Distances at or beyond
    // `reach` are not of interest (the rule's width).
    WidthGauge(std::span<const geo::PolygonWithHolesF64> islands, double reach);

    // The narrowest width over the outline inside `finding` (closed, within
    // a small tolerance); infinity when no outline inside it meets an
    // opposite outline closer than `reach`.
    double measure(const geo::PolygonF64& finding) const;

    struct Edge {
        geo::Vector2 a, b;  // material on the left of a -> b
        uint32_t island;
    };

private:
    double narrowest_from(const Edge& e, double t0, double t1) const;

    std::vector<Edge> edges_;
    util::SpatialIndex index_;
    double reach_;
};

}  // namespace qel::drc::checks
