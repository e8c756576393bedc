#include "geo/touching_clusters.hpp"

#include "geo/predicates.hpp"
#include "util/disjoint_sets.hpp"
#include "util/interruption.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

Clusters touching_clusters(std::span<const AABB> boxes, std::span<const char> take) {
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
    util::InterruptPoint point(64);
    for (const util::SpatialIndex::Entry& e : entries) {
        point.step();
        index.query(e.box, [&](uint32_t j) {
            if (j > e.id) sets.join(e.id, j);
        });
    }
    // Clusters numbered by first entry, then a counting sort of the entries
    // by cluster (stable, so each cluster stays ascending).
    std::vector<uint32_t> slot(n, UINT32_MAX), cluster_of(entries.size());
    uint32_t count = 0;
    Clusters out;
    for (size_t k = 0; k < entries.size(); ++k) {
        const uint32_t r = sets.find(entries[k].id);
        if (slot[r] == UINT32_MAX) {
            slot[r] = count++;
            out.starts_.push_back(0);
        }
        cluster_of[k] = slot[r];
        ++out.starts_[slot[r] + 1];
    }
    for (uint32_t c = 0; c < count; ++c) out.starts_[c + 1] += out.starts_[c];
    out.members_.resize(entries.size());
    std::vector<uint32_t> fill(out.starts_.begin(), out.starts_.end() - 1);
    for (size_t k = 0; k < entries.size(); ++k) out.members_[fill[cluster_of[k]]++] = entries[k].id;
    return out;
}

Clusters touching_clusters(std::span<const AABB> boxes) {
    const std::vector<char> all(boxes.size(), 1);
    return touching_clusters(boxes, all);
}

}  // namespace qel::geo
