#include "drc/grouping.hpp"

#include "geo/boolean_f64.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc {

namespace {

// Union-find with union by rank and path compression (iterative, so a long
// chain cannot exhaust the stack).
class DisjointSets {
public:
    explicit DisjointSets(size_t n) : parent_(n), rank_(n, 0) {
        for (size_t i = 0; i < n; ++i) parent_[i] = i;
    }
    size_t find(size_t i) {
        size_t root = i;
        while (parent_[root] != root) root = parent_[root];
        while (parent_[i] != root) {
            const size_t next = parent_[i];
            parent_[i] = root;
            i = next;
        }
        return root;
    }
    void join(size_t a, size_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (rank_[a] < rank_[b]) std::swap(a, b);
        parent_[b] = a;
        if (rank_[a] == rank_[b]) ++rank_[a];
    }

private:
    std::vector<size_t> parent_;
    std::vector<uint32_t> rank_;
};

util::IndexBox index_box(const geo::PolygonF64& p) {
    const geo::AABB& b = p.aabb();
    return {b.min.x, b.min.y, b.max.x, b.max.y};
}

}  // namespace

std::vector<std::vector<size_t>> group_by_overlap(std::span<const geo::PolygonF64> polygons) {
    const size_t n = polygons.size();
    // The overlap test itself rejects pairs whose (same, integer) boxes are
    // apart, so querying the index with those boxes misses no pair.
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i) entries.push_back({index_box(polygons[i]), static_cast<uint32_t>(i)});
    util::SpatialIndex index;
    index.insert_many(entries);

    DisjointSets sets(n);
    std::vector<uint32_t> candidates;
    for (size_t i = 0; i < n; ++i) {
        candidates.clear();
        index.query(entries[i].box, [&](uint32_t j) {
            if (j > i) candidates.push_back(j);
        });
        for (uint32_t j : candidates)
            if (sets.find(i) != sets.find(j) && geo::polygons_overlap_f64(polygons[i], polygons[j])) sets.join(i, j);
    }

    std::vector<std::vector<size_t>> groups;
    std::vector<size_t> group_of_root(n, SIZE_MAX);
    for (size_t i = 0; i < n; ++i) {
        const size_t root = sets.find(i);
        if (group_of_root[root] == SIZE_MAX) {
            group_of_root[root] = groups.size();
            groups.emplace_back();
        }
        groups[group_of_root[root]].push_back(i);
    }
    return groups;
}

}  // namespace qel::drc
