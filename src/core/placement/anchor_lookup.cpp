#include "placement/anchor_lookup.hpp"

#include <cstdint>

namespace qel::placement {

size_t AnchorLookup::BoxHash::operator()(const geo::AABB& b) const noexcept {
    uint64_t h = 1469598103934665603ull;
    for (int32_t v : {b.min.x, b.min.y, b.max.x, b.max.y}) {
        h ^= static_cast<uint32_t>(v);
        h *= 1099511628211ull;
        h ^= h >> 29;
    }
    return static_cast<size_t>(h);
}

std::optional<std::pair<ids::LayerId, geo::Shape>> AnchorLookup::find(const library::Cell& cell,
                                                                      const geo::AABB& box) {
    for (const auto& [id, layer] : cell.layers()) {
        LayerIndex& ix = layers_[id];
        const auto& shapes = layer.shapes();
        if (ix.indexed > shapes.size()) ix = LayerIndex{};  // not the layer it indexed: start over
        for (; ix.indexed < shapes.size(); ++ix.indexed) ix.first.try_emplace(shapes[ix.indexed].aabb(), ix.indexed);
        auto it = ix.first.find(box);
        if (it != ix.first.end() && it->second < shapes.size() && shapes[it->second].aabb() == box)
            return std::make_pair(id, shapes[it->second]);
    }
    return std::nullopt;
}

}  // namespace qel::placement
