/*
 * Answers box lookups by extending each layer's index with the shapes added since its last call,
 * then checking the hit against the current shapes.
 */
#include "placement/anchor_lookup.hpp"

#include <cstdint>

namespace qel::placement {

std::optional<std::pair<ids::LayerId, geo::Shape>> AnchorLookup::find(const library::Cell& cell,
                                                                      const geo::AABB& box) {
    for (const auto& [id, layer] : cell.layers()) {
        LayerIndex& ix = layers_[id];
        const auto& shapes = layer.shapes();
        if (ix.indexed > shapes.size()) ix = LayerIndex{};  // not the layer it indexed: start over
        // try_emplace keeps the first position: boxes [A, B, A] map A to 0 and B to 1.
        for (; ix.indexed < shapes.size(); ++ix.indexed) ix.first.try_emplace(shapes[ix.indexed].aabb(), ix.indexed);
        auto it = ix.first.find(box);
        if (it != ix.first.end() && it->second < shapes.size() && shapes[it->second].aabb() == box)
            return std::make_pair(id, shapes[it->second]);
    }
    return std::nullopt;
}

}  // namespace qel::placement
