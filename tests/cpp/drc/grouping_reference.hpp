#pragma once
// The plain procedure behind group_by_overlap: union-find over every pair
// i < j of the input, one overlap test per pair. Quadratic; the oracle the
// indexed grouping is tested and benchmarked against.
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "geo/boolean_f64.hpp"
#include "geo/polygon_f64.hpp"

namespace qel::drc::reference {

inline std::vector<std::vector<size_t>> all_pairs_groups(std::span<const geo::PolygonF64> p) {
    std::vector<size_t> parent(p.size());
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t i = 0; i < p.size(); ++i)
        for (size_t j = i + 1; j < p.size(); ++j)
            if (geo::polygons_overlap_f64(p[i], p[j])) parent[find(j)] = find(i);
    std::vector<std::vector<size_t>> groups;
    std::vector<size_t> slot(p.size(), SIZE_MAX);
    for (size_t i = 0; i < p.size(); ++i) {
        const size_t r = find(i);
        if (slot[r] == SIZE_MAX) {
            slot[r] = groups.size();
            groups.emplace_back();
        }
        groups[slot[r]].push_back(i);
    }
    return groups;
}

}  // namespace qel::drc::reference
