/*
 * Unites a layer's polygons into islands one touching cluster at a time, recording where each
 * cluster's islands end and a note giving its box width and whether it is a single shape.
 * IslandStore counts announced asks per layer, unites a layer on its first take and hands out the
 * same shared handle until the count reaches zero, then drops its entry.
 */
#include "drc/checks/foundry_islands.hpp"

#include <cmath>
#include <span>

#include "drc/checks/shared.hpp"
#include "geo/cluster_union.hpp"

namespace qel::drc::checks {

double cluster_box_width(std::span<const geo::PolygonF64> polygons, std::span<const uint32_t> members) {
    double least = INFINITY;
    for (const uint32_t k : members) {
        std::span<const geo::Vector2> v = polygons[k].vertices();
        // A trailing vertex equal to the first is dropped, so a closed five-point list still
        // counts as four corners.
        if (v.size() == 5 && v[4] == v[0]) v = v.first(4);  // a closing corner
        if (v.size() != 4) return 0.0;
        for (size_t i = 0; i < 4; ++i) {
            const geo::Vector2 p = v[i], q = v[(i + 1) % 4];
            // Sides alternately along x and along y, none of no length.
            const bool along_x = (i % 2 == 0) == (v[0].y == v[1].y);
            if (!(along_x ? (p.y == q.y && p.x != q.x) : (p.x == q.x && p.y != q.y))) return 0.0;
        }
        // Opposite corners v0 and v2 give both side lengths; the box above gives 4 and 2, so 2.
        least = std::fmin(least, std::fmin(std::fabs(v[2].x - v[0].x), std::fabs(v[2].y - v[0].y)));
    }
    // An empty member list leaves least at infinity and returns 0.
    return std::isfinite(least) ? least : 0.0;
}

ClusterNote cluster_note(std::span<const geo::PolygonF64> polygons, std::span<const uint32_t> members) {
    return {cluster_box_width(polygons, members), members.size() == 1};
}

Islands unite_islands(std::span<const geo::PolygonF64> polygons) {
    Islands out;
    geo::for_each_touching_union_f64(
        polygons, [&](std::span<const uint32_t> members, std::vector<geo::PolygonWithHolesF64>& cluster) {
            for (geo::PolygonWithHolesF64& r : cluster) out.regions.push_back(std::move(r));
            // Ends are running totals, so cluster k spans from the previous end up to this one.
            out.cluster_ends.push_back(static_cast<uint32_t>(out.regions.size()));
            out.notes.push_back(cluster_note(polygons, members));
        });
    return out;
}

void IslandStore::expect(uint16_t layer) { ++entries_[layer].pending; }

std::shared_ptr<const Islands> IslandStore::take(uint16_t layer) {
    const auto it = entries_.find(layer);
    // An unannounced or exhausted layer is united for this caller only and never cached.
    if (it == entries_.end() || it->second.pending == 0)
        return std::make_shared<const Islands>(unite_islands(layer_polygon_f64s(cell_, layer)));
    Entry& e = it->second;
    if (!e.islands) e.islands = std::make_shared<const Islands>(unite_islands(layer_polygon_f64s(cell_, layer)));
    std::shared_ptr<const Islands> out = e.islands;
    // Erasing on the last expected ask drops the store's handle; the memory lives on only in
    // callers' handles.
    if (--e.pending == 0) entries_.erase(it);
    return out;
}

std::shared_ptr<const Islands> IslandStore::take_shared(uint16_t layer) {
    const auto it = entries_.find(layer);
    // Pending of at most one with nothing cached means this ask is the last, so the entry is
    // erased to count it as served.
    if (it == entries_.end() || (it->second.pending <= 1 && !it->second.islands)) {
        if (it != entries_.end()) entries_.erase(it);
        return nullptr;
    }
    return take(layer);
}

}  // namespace qel::drc::checks
