#pragma once
// Partition of polygons into groups that overlap, directly or through a
// chain of overlaps. Overlap means shared positive area
// (geo::polygons_overlap_f64): polygons that only touch along an edge or at
// a point stay apart.
#include <cstddef>
#include <span>
#include <vector>

#include "geo/polygon_f64.hpp"

namespace qel::drc {

// Groups of indices into `polygons`: every index in exactly one group,
// indices ascending within a group, groups ordered by their first index.
// Candidate pairs come from the shared spatial index over the polygons'
// boxes, so the cost grows with the number of box-overlapping pairs, not
// with n².
std::vector<std::vector<size_t>> group_by_overlap(std::span<const geo::PolygonF64> polygons);

}  // namespace qel::drc
