#pragma once
// A layer's merged material as the foundry checks read it (every datatype
// of one layer number, united cluster by cluster: geo/cluster_union), and
// the run-scoped store that unites each layer once for every foundry rule
// of a run that reads it (width, spacing, notch, area, both layers of a
// two-layer spacing or an enclosure).
//
// Memory: a layer's islands are held from the first rule that asks for
// them until the last expected one has taken them, and then only as long
// as that rule's check keeps its handle.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/polygon_with_holes.hpp"
#include "library/cell.hpp"

namespace qel::drc::checks {

// What a check may want to know of a cluster of touching shapes besides
// its islands: its box width (cluster_box_width) and whether it is one
// shape (then its island is that shape's outline, counter-clockwise).
struct ClusterNote {
    double box_width = 0.0;
    bool lone = false;
    friend bool operator==(const ClusterNote&, const ClusterNote&) = default;
};

// The islands of a layer in the order geo::unite_touching_f64 gives them,
// with the end of each cluster's islands (clusters in order) and its note,
// so a check may judge them a cluster at a time.
struct Islands {
    std::vector<geo::PolygonWithHolesF64> regions;
    std::vector<uint32_t> cluster_ends;
    std::vector<ClusterNote> notes;
};

// The shorter side of the narrowest member when every member of the
// cluster is an axis-parallel box (four corners, a fifth repeating the
// first allowed), 0 otherwise. A union of
// boxes at least w wide both ways holds a square of side w through each of
// its points.
double cluster_box_width(std::span<const geo::PolygonF64> polygons, std::span<const uint32_t> members);
ClusterNote cluster_note(std::span<const geo::PolygonF64> polygons, std::span<const uint32_t> members);

Islands unite_islands(std::span<const geo::PolygonF64> polygons);

class IslandStore {
public:
    explicit IslandStore(const library::Cell& cell) : cell_(cell) {}

    // One more check of the run will take layer number `layer`'s islands.
    void expect(uint16_t layer);
    // The islands of layer number `layer` of the cell, united on the first
    // ask. The store lets them go once every expected ask is served; a
    // layer nobody announced is united for this ask alone.
    std::shared_ptr<const Islands> take(uint16_t layer);
    // The same, or nothing (the ask served all the same) when no other
    // ask of the layer is expected and none has united it: a check that
    // can judge the islands as they are united need not hold them all.
    std::shared_ptr<const Islands> take_shared(uint16_t layer);

private:
    struct Entry {
        uint32_t pending = 0;
        std::shared_ptr<const Islands> islands;
    };
    const library::Cell& cell_;
    std::unordered_map<uint16_t, Entry> entries_;
};

}  // namespace qel::drc::checks
