#include "drc/checks/foundry_islands.hpp"

#include "drc/checks/shared.hpp"
#include "geo/cluster_union.hpp"

namespace qel::drc::checks {

Islands unite_islands(std::span<const geo::PolygonF64> polygons) {
    Islands out;
    geo::for_each_touching_union_f64(polygons, [&](std::vector<geo::PolygonWithHolesF64>& cluster) {
        for (geo::PolygonWithHolesF64& r : cluster) out.regions.push_back(std::move(r));
        out.cluster_ends.push_back(static_cast<uint32_t>(out.regions.size()));
    });
    return out;
}

void IslandStore::expect(uint16_t layer) { ++entries_[layer].pending; }

std::shared_ptr<const Islands> IslandStore::take(uint16_t layer) {
    const auto it = entries_.find(layer);
    if (it == entries_.end() || it->second.pending == 0)
        return std::make_shared<const Islands>(unite_islands(layer_polygon_f64s(cell_, layer)));
    Entry& e = it->second;
    if (!e.islands) e.islands = std::make_shared<const Islands>(unite_islands(layer_polygon_f64s(cell_, layer)));
    std::shared_ptr<const Islands> out = e.islands;
    if (--e.pending == 0) entries_.erase(it);
    return out;
}

std::shared_ptr<const Islands> IslandStore::take_shared(uint16_t layer) {
    const auto it = entries_.find(layer);
    if (it == entries_.end() || (it->second.pending <= 1 && !it->second.islands)) {
        if (it != entries_.end()) entries_.erase(it);
        return nullptr;
    }
    return take(layer);
}

}  // namespace qel::drc::checks
