#include "drc/tiled_check.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "drc/checks/run_drc.hpp"
#include "drc/design_check.hpp"
#include "geo/predicates.hpp"
#include "geo/touching_clusters.hpp"
#include "io/interrupt.hpp"
#include "util/interruption.hpp"
#include "util/saturate.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc {

using rules::Violation;

namespace {

constexpr int64_t kNegInf = std::numeric_limits<int64_t>::min();
constexpr int64_t kPosInf = std::numeric_limits<int64_t>::max();

// A shape of the cell: its layer key (index into the layer map's keys) and
// its place in that layer.
struct ShapeRef {
    uint32_t key;
    uint32_t index;
};

// A cell with no shapes whose layer map iterates the keys in `keys`' order;
// nothing when the map does not reproduce it (then the caller checks untiled).
std::optional<library::Cell> empty_frame(const std::string& name, const std::vector<ids::LayerId>& keys) {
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

// The lower-left corner of a finding's geometry box: the point whose tile
// owns the finding.
std::pair<double, double> anchor_of(const rules::ViolationGeometry& g) {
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

struct Core {
    int64_t x0, y0, x1, y1;  // half-open; kNegInf / kPosInf on the outer sides
    bool owns(std::pair<double, double> a) const {
        const auto lo = [](int64_t v, double c) { return v == kNegInf || c >= static_cast<double>(v); };
        const auto hi = [](int64_t v, double c) { return v == kPosInf || c < static_cast<double>(v); };
        return lo(x0, a.first) && hi(x1, a.first) && lo(y0, a.second) && hi(y1, a.second);
    }
};

// The grid of cores over the shapes' box: about `wanted` square tiles (or
// tiles of side `side`).
std::vector<Core> cores_over(const geo::AABB& box, size_t wanted, int64_t side) {
    const int64_t w = int64_t{box.max.x} - box.min.x + 1, h = int64_t{box.max.y} - box.min.y + 1;
    if (side <= 0) side = static_cast<int64_t>(std::ceil(std::sqrt(double(w) * double(h) / double(wanted))));
    side = std::max<int64_t>(side, 1);
    const int64_t nx = (w + side - 1) / side, ny = (h + side - 1) / side;
    std::vector<Core> cores;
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

int64_t tile_halo(const tech::Technology& tech) {
    int64_t d = 0;
    for (const tech::RuleEntry& e : tech.rules())
        if (e.enabled) d = std::max<int64_t>(d, e.rule.kind.threshold());
    return d + 1;
}

std::expected<rules::DrcResult, std::string> tiled_drc(const library::Cell& cell, const tech::Technology& tech,
                                                       const TileOptions& options, TileRun* run) {
    TileRun local;
    TileRun& state = run ? *run : local;
    std::vector<ids::LayerId> keys;
    for (const auto& entry : cell.layers()) keys.push_back(entry.first);

    // Every shape, layer by layer in map order, with its box.
    std::vector<ShapeRef> refs;
    std::vector<geo::AABB> boxes;
    geo::AABB all = geo::AABB::empty();
    for (uint32_t k = 0; k < keys.size(); ++k) {
        const std::vector<geo::Shape>& shapes = cell.layer(keys[k])->shapes();
        for (uint32_t i = 0; i < shapes.size(); ++i) {
            refs.push_back({k, i});
            boxes.push_back(shapes[i].aabb());
            all = geo::AABB::unite(all, boxes.back());
        }
    }
    const size_t n = refs.size();
    const unsigned threads = std::max(1u, options.threads);
    size_t wanted = std::max<size_t>(1, n / kShapesPerTile);
    if (threads > 1 && n >= size_t{threads} * 2000) wanted = std::max<size_t>(wanted, size_t{threads} * 4);
    std::optional<library::Cell> frame = empty_frame(cell.name, keys);

    // Explicit fallback: nothing to split, a layer map we cannot copy, or
    // the foundry reading, whose facing-edge width and shielded gaps look
    // farther than the rule thresholds (tiles changed a few of its findings
    // on random layouts), so its locality is not established.
    if (n == 0 || !frame || (wanted == 1 && options.tile_size <= 0) ||
        tech.rule_reading() != tech::RuleReading::Classic) {
        state.total += 1;
        rules::DrcResult result = checks::run_drc(cell, tech);
        sort_violations(result.violations, tech);
        state.done += 1;
        return result;
    }

    // Clusters of touching boxes per layer number (all its datatypes).
    std::vector<uint32_t> cluster_of(n);
    std::vector<geo::AABB> cluster_box;
    std::vector<std::vector<uint32_t>> members;  // global shape numbers, ascending
    {
        std::unordered_map<uint16_t, std::vector<uint32_t>> by_number;
        for (uint32_t s = 0; s < n; ++s) by_number[keys[refs[s].key].layer].push_back(s);
        std::vector<geo::AABB> group_boxes;
        for (const auto& [number, group] : by_number) {
            group_boxes.clear();
            for (uint32_t s : group) group_boxes.push_back(boxes[s]);
            for (std::span<const uint32_t> c : geo::touching_clusters(group_boxes)) {
                const uint32_t id = static_cast<uint32_t>(cluster_box.size());
                geo::AABB b = geo::AABB::empty();
                std::vector<uint32_t> m;
                m.reserve(c.size());
                for (uint32_t local_index : c) {
                    const uint32_t s = group[local_index];
                    cluster_of[s] = id;
                    b = geo::AABB::unite(b, boxes[s]);
                    m.push_back(s);
                }
                cluster_box.push_back(b);
                members.push_back(std::move(m));
            }
        }
    }
    // Explicit fallback: one island holding a quarter of the shapes (a
    // strap mesh, a filled plane) would be checked whole by every tile it
    // meets, so tiles cannot pay; the cell is checked in one piece.
    size_t largest = 0;
    for (const auto& m : members) largest = std::max(largest, m.size());
    if (options.tile_size <= 0 && largest * 4 > n) {
        state.total += 1;
        rules::DrcResult result = checks::run_drc(cell, tech);
        sort_violations(result.violations, tech);
        state.done += 1;
        return result;
    }

    util::SpatialIndex index;
    {
        std::vector<util::SpatialIndex::Entry> entries;
        entries.reserve(cluster_box.size());
        for (uint32_t c = 0; c < cluster_box.size(); ++c) entries.push_back({geo::index_box(cluster_box[c]), c});
        index.insert_many(entries);
    }

    const int64_t halo = tile_halo(tech);
    const std::vector<Core> cores = cores_over(all, wanted, options.tile_size);
    state.total += cores.size();

    // One tile: its clusters, their shapes in the cell's order, run_drc, the
    // findings it owns.
    const auto check_tile = [&](const Core& core) {
        geo::AABB reach;
        reach.min = {util::clamp_i32(std::max(core.x0, int64_t{INT32_MIN}) - halo),
                     util::clamp_i32(std::max(core.y0, int64_t{INT32_MIN}) - halo)};
        reach.max = {util::clamp_i32(std::min(core.x1, int64_t{INT32_MAX}) + halo),
                     util::clamp_i32(std::min(core.y1, int64_t{INT32_MAX}) + halo)};
        std::vector<uint32_t> primary, chosen;
        std::unordered_map<uint32_t, char> seen;
        index.query(geo::index_box(reach), [&](uint32_t c) {
            if (seen.emplace(c, 1).second) primary.push_back(c);
        });
        chosen = primary;
        for (uint32_t c : primary)
            index.query(grown_index_box(cluster_box[c], halo), [&](uint32_t near) {
                if (seen.emplace(near, 1).second) chosen.push_back(near);
            });
        std::vector<uint32_t> shapes;
        for (uint32_t c : chosen) shapes.insert(shapes.end(), members[c].begin(), members[c].end());
        std::sort(shapes.begin(), shapes.end());
        std::vector<Violation> owned;
        if (shapes.empty()) return owned;
        library::Cell sub = *frame;
        for (uint32_t s : shapes)
            sub.add_shape_unchecked(keys[refs[s].key], cell.layer(keys[refs[s].key])->shapes()[refs[s].index]);
        for (Violation& v : checks::run_drc(sub, tech).violations)
            if (core.owns(anchor_of(v.location.geometry))) owned.push_back(std::move(v));
        return owned;
    };

    std::vector<std::vector<Violation>> found(cores.size());
    std::atomic<size_t> next{0}, finished{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    const auto work = [&] {
        try {
            // Checks stop inside a tile, too, once the run is stopped.
            const util::ScopedStopFlag watch(&state.stop);
            for (size_t t; !state.stop && (t = next++) < cores.size();) {
                found[t] = check_tile(cores[t]);
                ++finished;
                ++state.done;
            }
        } catch (const util::Interrupted&) {
            state.stop = true;  // stopped inside a tile: the run ends "interrupted"
        } catch (...) {
            const std::lock_guard lock(failure_lock);
            if (!failure) failure = std::current_exception();
            state.stop = true;
        }
    };
    if (threads == 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        const unsigned count = static_cast<unsigned>(std::min<size_t>(threads, cores.size()));
        for (unsigned i = 0; i + 1 < count; ++i) pool.emplace_back(work);
        work();
        for (std::thread& t : pool) t.join();
    }
    if (failure) std::rethrow_exception(failure);
    if (finished < cores.size()) return std::unexpected(io::kInterruptedText);

    rules::DrcResult result;
    result.skipped = checks::run_drc(*frame, tech).skipped;
    size_t total = 0;
    for (const auto& f : found) total += f.size();
    result.violations.reserve(total);
    for (auto& f : found)
        for (Violation& v : f) result.violations.push_back(std::move(v));
    sort_violations(result.violations, tech);
    return result;
}

}  // namespace qel::drc
