#pragma once
// Clusters of shapes by real contact of their boxes: entries whose closed
// boxes touch or overlap, directly or through a chain of such entries. The
// one clustering behind merged outlines (geo::Boundary::merged), the DRC
// islands (width, same-layer spacing, enclosure) and the width probe's
// strips. Contacts come pair by pair from util::SpatialIndex while they are
// few (a sparse layout); on dense overlap a sweep over the boxes takes over
// (n log n however many pairs touch).
#include <cstdint>
#include <span>
#include <vector>

#include "geo/aabb.hpp"

namespace qel::geo {

// Clusters as lists of entry numbers, all in one buffer (a layer has as
// many clusters as shapes, nearly: one allocation, not one per cluster).
class Clusters {
public:
    size_t size() const { return starts_.size() - 1; }
    std::span<const uint32_t> operator[](size_t k) const {
        return std::span<const uint32_t>(members_).subspan(starts_[k], starts_[k + 1] - starts_[k]);
    }

    class Iterator {
    public:
        Iterator(const Clusters* c, size_t k) : c_(c), k_(k) {}
        std::span<const uint32_t> operator*() const { return (*c_)[k_]; }
        Iterator& operator++() {
            ++k_;
            return *this;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

    private:
        const Clusters* c_;
        size_t k_;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

private:
    // Builds the clusters (geo/touching_clusters.cpp).
    friend Clusters clusters_of(std::span<const AABB> boxes, std::span<const char> take, bool sweep_only);
    std::vector<uint32_t> members_;      // cluster after cluster
    std::vector<uint32_t> starts_{0};    // cluster k is members_[starts_[k], starts_[k + 1])
};

// The clusters of the entries whose `take` is non-zero (entries not taken
// join no cluster): each ascending, clusters in the order of their first
// entry.
Clusters touching_clusters(std::span<const AABB> boxes, std::span<const char> take);
// The same computed by the sweep alone, whatever the density: what dense
// input ends in, for the tests to compare with the pairs.
Clusters touching_clusters_swept(std::span<const AABB> boxes, std::span<const char> take);
// The same with every entry taken.
Clusters touching_clusters(std::span<const AABB> boxes);

// Calls f(members) once per cluster of the taken entries and once per entry
// not taken (alone, a cluster of its own), all in the order of their first
// entry: the walk every island-by-island consumer makes.
template <class F>
void for_each_touching_cluster(std::span<const AABB> boxes, std::span<const char> take, F&& f) {
    const Clusters clusters = touching_clusters(boxes, take);
    size_t next = 0;
    for (uint32_t i = 0; i < boxes.size(); ++i) {
        if (!take[i]) {
            const uint32_t alone[1] = {i};
            f(std::span<const uint32_t>(alone));
        } else if (next < clusters.size() && clusters[next][0] == i) {
            f(clusters[next++]);
        }
    }
}

}  // namespace qel::geo
