#pragma once
// Union-find over 0..n-1 with union by rank and path compression, both
// iterative (a long chain cannot exhaust the stack). The one implementation
// behind every clustering (geo/touching_clusters, drc/grouping).
#include <cstdint>
#include <utility>
#include <vector>

namespace qel::util {

class DisjointSets {
public:
    explicit DisjointSets(size_t n) : parent_(n), rank_(n, 0) {
        for (size_t i = 0; i < n; ++i) parent_[i] = static_cast<uint32_t>(i);
    }
    uint32_t find(uint32_t i) {
        uint32_t root = i;
        while (parent_[root] != root) root = parent_[root];
        while (parent_[i] != root) {
            const uint32_t next = parent_[i];
            parent_[i] = root;
            i = next;
        }
        return root;
    }
    // False when a and b were in one set already.
    bool join(uint32_t a, uint32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return false;
        if (rank_[a] < rank_[b]) std::swap(a, b);
        parent_[b] = a;
        if (rank_[a] == rank_[b]) ++rank_[a];
        return true;
    }

private:
    std::vector<uint32_t> parent_;
    std::vector<uint8_t> rank_;
};

}  // namespace qel::util
