/*
 * Splits polygons into overlap groups using a union-find over candidate pairs taken from a spatial
 * index of their boxes. Each polygon queries with its own box and keeps only later indices, so
 * each pair is tested once. Two sets are joined only when they are still apart and their polygons
 * share area. A final pass numbers the sets by their first member.
 */
#include "drc/grouping.hpp"

#include "geo/boolean_f64.hpp"
#include "geo/predicates.hpp"
#include "util/disjoint_sets.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc {

std::vector<std::vector<size_t>> group_by_overlap(std::span<const geo::PolygonF64> polygons) {
    const size_t n = polygons.size();
    // The overlap test itself rejects pairs whose (same, integer) boxes are
    // apart, so querying the index with those boxes misses no pair.
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i) entries.push_back({geo::index_box(polygons[i].aabb()), static_cast<uint32_t>(i)});
    util::SpatialIndex index;
    index.insert_many(entries);

    util::DisjointSets sets(n);
    std::vector<uint32_t> candidates;
    for (size_t i = 0; i < n; ++i) {
        candidates.clear();
        index.query(entries[i].box, [&](uint32_t j) {
            if (j > i) candidates.push_back(j);
        });
        const uint32_t u = static_cast<uint32_t>(i);
        for (uint32_t j : candidates)
            if (sets.find(u) != sets.find(j) && geo::polygons_overlap_f64(polygons[i], polygons[j])) sets.join(u, j);
    }

    std::vector<std::vector<size_t>> groups;
    // SIZE_MAX marks a root without a group yet. For example, with roots 2, 2, 0 for indices 0, 1,
    // 2, index 0 opens group 0, index 1 joins it, and index 2 opens group 1.
    std::vector<size_t> group_of_root(n, SIZE_MAX);
    for (size_t i = 0; i < n; ++i) {
        const size_t root = sets.find(static_cast<uint32_t>(i));
        if (group_of_root[root] == SIZE_MAX) {
            group_of_root[root] = groups.size();
            groups.emplace_back();
        }
        groups[group_of_root[root]].push_back(i);
    }
    return groups;
}

}  // namespace qel::drc
