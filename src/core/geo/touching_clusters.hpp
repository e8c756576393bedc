#pragma once
// Clusters of shapes by real contact of their boxes: entries whose closed
// boxes touch or overlap, directly or through a chain of such entries. The
// one clustering behind merged outlines (geo::Boundary::merged), the DRC
// islands (width, same-layer spacing, enclosure) and the width probe's
// strips. Candidate pairs come from util::SpatialIndex, so the cost grows
// with the touching pairs, not with n^2.
#include <cstdint>
#include <span>
#include <vector>

#include "geo/aabb.hpp"

namespace qel::geo {

// The clusters of the entries whose `take` is non-zero (entries not taken
// join no cluster), as lists of entry numbers: each ascending, clusters in
// the order of their first entry.
std::vector<std::vector<uint32_t>> touching_clusters(std::span<const AABB> boxes, std::span<const char> take);
// The same with every entry taken.
std::vector<std::vector<uint32_t>> touching_clusters(std::span<const AABB> boxes);

// Calls f(members) once per cluster of the taken entries and once per entry
// not taken (alone, a cluster of its own), all in the order of their first
// entry: the walk every island-by-island consumer makes.
template <class F>
void for_each_touching_cluster(std::span<const AABB> boxes, std::span<const char> take, F&& f) {
    const std::vector<std::vector<uint32_t>> clusters = touching_clusters(boxes, take);
    size_t next = 0;
    for (uint32_t i = 0; i < boxes.size(); ++i) {
        if (!take[i]) {
            const uint32_t alone[1] = {i};
            f(std::span<const uint32_t>(alone));
        } else if (next < clusters.size() && clusters[next][0] == i) {
            f(std::span<const uint32_t>(clusters[next++]));
        }
    }
}

}  // namespace qel::geo
