#pragma once
// Finds the shape of a cell that a box-only anchor stands for: the first
// shape, in the cell's layer order and then shape order, whose box equals
// the anchor's box.
//
// A plain search reads every shape of the cell. The lookup keeps, per layer,
// a hash from box to the first position with that box, and indexes the
// shapes appended since its last use before answering; a cell's layers only
// ever grow, so a search costs about the number of layers plus the shapes
// added since. A lookup belongs to one cell: it is meant to live beside it
// (copying a lookup gives an empty one).
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

#include "geo/aabb.hpp"
#include "geo/predicates.hpp"
#include "geo/shape.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"

namespace qel::placement {

class AnchorLookup {
public:
    AnchorLookup() = default;
    AnchorLookup(const AnchorLookup&) {}
    AnchorLookup& operator=(const AnchorLookup&) {
        layers_.clear();
        return *this;
    }

    // The layer and the shape, or nothing when no shape has that box.
    std::optional<std::pair<ids::LayerId, geo::Shape>> find(const library::Cell& cell, const geo::AABB& box);

private:
    struct LayerIndex {
        size_t indexed = 0;  // shapes [0, indexed) are in `first`
        std::unordered_map<geo::AABB, size_t, geo::BoxHash> first;
    };
    std::unordered_map<ids::LayerId, LayerIndex> layers_;
};

}  // namespace qel::placement
