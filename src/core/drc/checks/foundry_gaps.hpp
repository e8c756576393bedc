#pragma once
// Gaps between facing outlines, as a foundry deck reads spacing and width:
// two edges of merged material face each other across empty space when
// they run in opposite directions (material on the left of each, so their
// angle is below 90 degrees once one is turned round) and each lies, at
// least in part, on the empty side of the other (across material: on the
// material side). The gap is the distance between
// the facing parts (Euclidean: corner to corner when they do not overlap
// in projection). Edges of one outline that meet at a corner never face
// each other.
//
// The gaps of one place come together: the facing pairs of one pair of
// islands whose markers (the parts of both edges within reach of each
// other) touch form one gap, measured by its narrowest pair, so a gap
// between two jogged wires is one finding, not one per jog.
//
// Cost: edges are paired through a box index (only edges within the limit
// of each other), so a layer of n edges costs about n log n.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "geo/polygon_with_holes.hpp"
#include "geo/vector2.hpp"

namespace qel::drc::checks {

struct Gap {
    double distance = 0.0;
    geo::Vector2 from, to;  // nearest points: on side a, on side b
    uint32_t island_a = 0, island_b = 0;
    double min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // the place (both markers)
};

// Which side of the outlines a gap lies on: empty space (spacing, notches)
// or material (width: facing sides of one island, across it).
enum class GapSide { Space, Material };

// Gaps narrower than `limit` between islands of `a` and islands of `b`, or,
// with `same`, between the islands of `a` (each pair once, an island with
// itself included: a notch). `keep(i, j)` says whether islands i of a and j
// of b may be measured at all. Order: by the first edge of side a that
// finds each place.
// A pair counts only where the straight line between its nearest points
// crosses what it measures: for a space gap no material (another island in
// between, or the island's own bend, shields the pair), for a material gap
// the island's own material.
std::vector<Gap> facing_gaps(std::span<const geo::PolygonWithHolesF64> a, std::span<const geo::PolygonWithHolesF64> b,
                             bool same, double limit, const std::function<bool(uint32_t, uint32_t)>& keep,
                             GapSide side = GapSide::Space);

// The least distance between the outlines of two regions (edges within
// `limit` of each other only; infinity when none is nearer).
double outline_distance(const geo::PolygonWithHolesF64& a, std::span<const geo::PolygonWithHolesF64> b, double limit,
                        geo::Vector2* from = nullptr, geo::Vector2* to = nullptr);

}  // namespace qel::drc::checks
