#include "geo/touching_clusters.hpp"

#include "geo/predicates.hpp"
#include "util/disjoint_sets.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

std::vector<std::vector<uint32_t>> touching_clusters(std::span<const AABB> boxes, std::span<const char> take) {
    const uint32_t n = static_cast<uint32_t>(boxes.size());
    util::SpatialIndex index;
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        if (take[i]) entries.push_back({index_box(boxes[i]), i});
    index.insert_many(entries);
    // Each touching pair is met from both ends; joining from the lower one
    // is enough.
    util::DisjointSets sets(n);
    for (const util::SpatialIndex::Entry& e : entries)
        index.query(e.box, [&](uint32_t j) {
            if (j > e.id) sets.join(e.id, j);
        });
    std::vector<std::vector<uint32_t>> clusters;
    std::vector<uint32_t> slot(n, UINT32_MAX);
    for (const util::SpatialIndex::Entry& e : entries) {
        const uint32_t r = sets.find(e.id);
        if (slot[r] == UINT32_MAX) {
            slot[r] = static_cast<uint32_t>(clusters.size());
            clusters.emplace_back();
        }
        clusters[slot[r]].push_back(e.id);
    }
    return clusters;
}

std::vector<std::vector<uint32_t>> touching_clusters(std::span<const AABB> boxes) {
    const std::vector<char> all(boxes.size(), 1);
    return touching_clusters(boxes, all);
}

}  // namespace qel::geo
