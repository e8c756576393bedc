#include "drc/tile_plan.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "geo/predicates.hpp"
#include "geo/touching_clusters.hpp"
#include "util/saturate.hpp"

namespace qel::drc {

namespace {

// The grid of cores over the shapes' box: about `wanted` square tiles (or
// tiles of side `side`).
std::vector<TileCore> cores_over(const geo::AABB& box, size_t wanted, int64_t side) {
    const int64_t w = int64_t{box.max.x} - box.min.x + 1, h = int64_t{box.max.y} - box.min.y + 1;
    if (side <= 0) side = static_cast<int64_t>(std::ceil(std::sqrt(double(w) * double(h) / double(wanted))));
    side = std::max<int64_t>(side, 1);
    const int64_t nx = (w + side - 1) / side, ny = (h + side - 1) / side;
    std::vector<TileCore> cores;
    cores.reserve(static_cast<size_t>(nx * ny));
    for (int64_t j = 0; j < ny; ++j)
        for (int64_t i = 0; i < nx; ++i)
            cores.push_back({i == 0 ? kNegInf : box.min.x + i * side, j == 0 ? kNegInf : box.min.y + j * side,
                             i == nx - 1 ? kPosInf : box.min.x + (i + 1) * side,
                             j == ny - 1 ? kPosInf : box.min.y + (j + 1) * side});
    return cores;
}

util::IndexBox grown_index_box(const geo::AABB& b, int64_t by) { return geo::index_box(geo::grown_box(b, by)); }

}  // namespace

bool TileCore::owns(std::pair<double, double> a) const {
    const auto lo = [](int64_t v, double c) { return v == kNegInf || c >= static_cast<double>(v); };
    const auto hi = [](int64_t v, double c) { return v == kPosInf || c < static_cast<double>(v); };
    return lo(x0, a.first) && hi(x1, a.first) && lo(y0, a.second) && hi(y1, a.second);
}

std::pair<double, double> finding_anchor(const rules::ViolationGeometry& g) {
    if (const auto* p = std::get_if<rules::ViolationPoint>(&g)) return {p->x, p->y};
    if (const auto* e = std::get_if<rules::ViolationEdge>(&g))
        return {std::min(e->x0, e->x1), std::min(e->y0, e->y1)};
    const auto& vertices = std::get<rules::ViolationRegion>(g).polygon.vertices();
    if (vertices.empty()) return {0.0, 0.0};
    double x = vertices.front().x, y = vertices.front().y;
    for (const geo::Vector2& v : vertices) {
        x = std::min(x, v.x);
        y = std::min(y, v.y);
    }
    return {x, y};
}

std::optional<library::Cell> layer_frame(const std::string& name, std::span<const ids::LayerId> keys) {
    const auto same_order = [&](const library::Cell& c) {
        size_t k = 0;
        for (const auto& entry : c.layers())
            if (k >= keys.size() || entry.first != keys[k++]) return false;
        return k == keys.size();
    };
    // The map lists a fresh key first in its bucket, so either insertion
    // order may give the original iteration order; both are tried.
    for (bool reversed : {false, true}) {
        library::Cell frame(name);
        if (reversed)
            for (auto it = keys.rbegin(); it != keys.rend(); ++it) frame.ensure_layer(*it);
        else
            for (const ids::LayerId& k : keys) frame.ensure_layer(k);
        if (same_order(frame)) return frame;
    }
    return std::nullopt;
}

int64_t tile_halo(const tech::Technology& tech) {
    int64_t d = 0;
    for (const tech::RuleEntry& e : tech.rules())
        if (e.enabled) d = std::max<int64_t>(d, e.rule.kind.threshold());
    return d + 1;
}

TilePlan::TilePlan(const library::Cell& cell, const tech::Technology& tech, const TileOptions& options)
    : cell_(cell), halo_(tile_halo(tech)) {
    for (const auto& entry : cell.layers()) keys_.push_back(entry.first);

    // Every shape, layer by layer in map order, with its box.
    std::vector<geo::AABB> boxes;
    geo::AABB all = geo::AABB::empty();
    for (uint32_t k = 0; k < keys_.size(); ++k) {
        const std::vector<geo::Shape>& shapes = cell.layer(keys_[k])->shapes();
        for (uint32_t i = 0; i < shapes.size(); ++i) {
            refs_.push_back({k, i});
            boxes.push_back(shapes[i].aabb());
            all = geo::AABB::unite(all, boxes.back());
        }
    }
    const size_t n = refs_.size();
    const unsigned threads = std::max(1u, options.threads);
    size_t wanted = std::max<size_t>(1, n / kShapesPerTile);
    if (threads > 1 && n >= size_t{threads} * 2000) wanted = std::max<size_t>(wanted, size_t{threads} * 4);
    frame_ = layer_frame(cell.name, keys_);

    // Explicit fallback: nothing to split, a layer map we cannot copy, or
    // the foundry reading, whose facing-edge width and shielded gaps look
    // farther than the rule thresholds (tiles changed a few of its findings
    // on random layouts), so its locality is not established.
    if (n == 0 || !frame_ || (wanted == 1 && options.tile_size <= 0) ||
        tech.rule_reading() != tech::RuleReading::Classic)
        return;

    // Clusters of touching boxes per layer number (all its datatypes).
    {
        std::unordered_map<uint16_t, std::vector<uint32_t>> by_number;
        for (uint32_t s = 0; s < n; ++s) by_number[keys_[refs_[s].key].layer].push_back(s);
        std::vector<geo::AABB> group_boxes;
        for (const auto& [number, group] : by_number) {
            group_boxes.clear();
            for (uint32_t s : group) group_boxes.push_back(boxes[s]);
            for (std::span<const uint32_t> c : geo::touching_clusters(group_boxes)) {
                geo::AABB b = geo::AABB::empty();
                std::vector<uint32_t> m;
                m.reserve(c.size());
                for (uint32_t local_index : c) {
                    const uint32_t s = group[local_index];
                    b = geo::AABB::unite(b, boxes[s]);
                    m.push_back(s);
                }
                cluster_box_.push_back(b);
                members_.push_back(std::move(m));
            }
        }
    }
    // Explicit fallback: one island holding a quarter of the shapes (a
    // strap mesh, a filled plane) would be checked whole by every tile it
    // meets, so tiles cannot pay; the cell is checked in one piece.
    size_t largest = 0;
    for (const auto& m : members_) largest = std::max(largest, m.size());
    if (options.tile_size <= 0 && largest * 4 > n) return;

    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(cluster_box_.size());
    for (uint32_t c = 0; c < cluster_box_.size(); ++c) entries.push_back({geo::index_box(cluster_box_[c]), c});
    index_.insert_many(entries);
    cores_ = cores_over(all, wanted, options.tile_size);
}

std::vector<uint32_t> TilePlan::tile_shapes(size_t t) const {
    const TileCore& core = cores_[t];
    geo::AABB reach;
    reach.min = {util::clamp_i32(std::max(core.x0, int64_t{INT32_MIN}) - halo_),
                 util::clamp_i32(std::max(core.y0, int64_t{INT32_MIN}) - halo_)};
    reach.max = {util::clamp_i32(std::min(core.x1, int64_t{INT32_MAX}) + halo_),
                 util::clamp_i32(std::min(core.y1, int64_t{INT32_MAX}) + halo_)};
    std::vector<uint32_t> primary, chosen;
    std::unordered_map<uint32_t, char> seen;
    index_.query(geo::index_box(reach), [&](uint32_t c) {
        if (seen.emplace(c, 1).second) primary.push_back(c);
    });
    chosen = primary;
    for (uint32_t c : primary)
        index_.query(grown_index_box(cluster_box_[c], halo_), [&](uint32_t near) {
            if (seen.emplace(near, 1).second) chosen.push_back(near);
        });
    std::vector<uint32_t> shapes;
    for (uint32_t c : chosen) shapes.insert(shapes.end(), members_[c].begin(), members_[c].end());
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

const geo::Shape& TilePlan::shape(uint32_t s) const {
    return cell_.layer(keys_[refs_[s].key])->shapes()[refs_[s].index];
}

library::Cell TilePlan::tile_cell(std::span<const uint32_t> shapes) const {
    library::Cell sub = *frame_;
    for (uint32_t s : shapes) sub.add_shape_unchecked(keys_[refs_[s].key], shape(s));
    return sub;
}

}  // namespace qel::drc
