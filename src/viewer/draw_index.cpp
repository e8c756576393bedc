/*
 * Keeps a snapshot of the draw list for culling: build fills flat per-entry arrays (boxes, layer
 * slots, byte slots, layer table) and a uniform grid stored as offsets into one entry array. near
 * turns a world rectangle into spans of that array plus the list of big entries, and query
 * flattens and sorts them. Both read only what the last build produced; before any build, or after
 * one with no non-empty box, the grid is 0 × 0 and they return nothing, telling the caller to
 * scan.
 */
#include "viewer/draw_index.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qel::viewer {

// Everything is cleared first, so build may be called again for a new draw list.
void DrawIndex::build(const DrawList& items) {
    bounds_ = geo::AABB::empty();
    cell_start_.clear();
    entries_.clear();
    big_.clear();
    boxes_.clear();
    slots_.clear();
    byte_slots_.clear();
    layers_.clear();
    nx_ = ny_ = 0;
    boxes_.reserve(items.size());
    slots_.reserve(items.size());
    std::unordered_map<ids::LayerId, uint32_t> slot_of;
    for (const DrawItem& item : items) {
        if (!item.box.is_empty()) bounds_ = geo::AABB::unite(bounds_, item.box);
        boxes_.push_back(item.box);
        // Slots are numbered in order of first appearance: the first layer met gets 0, the next
        // new one 1.
        auto [it, added] = slot_of.try_emplace(item.layer, static_cast<uint32_t>(layers_.size()));
        if (added) layers_.push_back(item.layer);
        const geo::Path* path = item.shape.path();
        // Paths of width 0 or less get the kPaintsNothing bit but still go into the grid.
        slots_.push_back(it->second | (path && path->width() <= 0 ? kPaintsNothing : 0u));
    }
    byte_slots_.clear();
    // With 255 layers or fewer every slot fits a byte, so slot_of reads the smaller array.
    if (layers_.size() <= 255) {
        byte_slots_.reserve(slots_.size());
        for (const uint32_t s : slots_) byte_slots_.push_back(static_cast<uint8_t>(s & ~kPaintsNothing));
    }
    // No non-empty box leaves the grid 0 × 0; more items than a uint32 index can name are not
    // gridded either.
    if (bounds_.is_empty() || items.size() > UINT32_MAX) return;
    // About four entries a cell.
    const double w = static_cast<double>(bounds_.max.x) - bounds_.min.x + 1.0;
    const double h = static_cast<double>(bounds_.max.y) - bounds_.min.y + 1.0;
    const double cells = std::max(1.0, static_cast<double>(items.size()) / 4.0);
    const double side = std::sqrt(w * h / cells);
    nx_ = std::clamp<int64_t>(static_cast<int64_t>(w / side), 1, 4096);
    ny_ = std::clamp<int64_t>(static_cast<int64_t>(h / side), 1, 4096);
    // Rounded up so nx_ cells of width cell_w_ cover the whole width.
    cell_w_ = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(w / static_cast<double>(nx_))));
    cell_h_ = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(h / static_cast<double>(ny_))));

    // A box is filed by its lower-left corner; min folds the far edge into the last column or row.
    const auto cell_of = [&](const geo::AABB& b) -> int64_t {
        const int64_t cx = (static_cast<int64_t>(b.min.x) - bounds_.min.x) / cell_w_;
        const int64_t cy = (static_cast<int64_t>(b.min.y) - bounds_.min.y) / cell_h_;
        return std::min(cy, ny_ - 1) * nx_ + std::min(cx, nx_ - 1);
    };
    // Empty boxes have no cell, so they go to the big list too.
    const auto is_big = [&](const geo::AABB& b) {
        return b.is_empty() || (static_cast<int64_t>(b.max.x) - b.min.x) > kMaxSpan * cell_w_ ||
               (static_cast<int64_t>(b.max.y) - b.min.y) > kMaxSpan * cell_h_;
    };
    // Counting sort: counts go to c + 1, a prefix sum turns them into start offsets, then entries
    // are placed, keeping draw-list order within each cell.
    cell_start_.assign(static_cast<size_t>(nx_ * ny_ + 1), 0);
    for (const DrawItem& item : items)
        if (!is_big(item.box)) ++cell_start_[static_cast<size_t>(cell_of(item.box)) + 1];
    for (size_t c = 1; c < cell_start_.size(); ++c) cell_start_[c] += cell_start_[c - 1];
    entries_.resize(cell_start_.back());
    // Next free position of each cell while placing.
    std::vector<uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (size_t i = 0; i < items.size(); ++i) {
        const geo::AABB& b = items[i].box;
        const Entry e{b, static_cast<uint32_t>(i), slots_[i]};
        if (is_big(b))
            big_.push_back(e);
        else
            entries_[fill[static_cast<size_t>(cell_of(b))]++] = e;
    }
}

std::optional<std::vector<std::span<const DrawIndex::Entry>>> DrawIndex::near(const geo::AABB& r) const {
    // No grid: the caller must scan every entry.
    if (nx_ == 0) return std::nullopt;
    const auto clamp_x = [&](int64_t v) { return std::clamp<int64_t>(v, 0, nx_ - 1); };
    const auto clamp_y = [&](int64_t v) { return std::clamp<int64_t>(v, 0, ny_ - 1); };
    // Rounds toward negative infinity, unlike /, so positions left of the bounds give negative
    // cells before clamping: floor_div(-1, 100) is -1, not 0.
    const auto floor_div = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    // Starts kMaxSpan cells lower because an entry filed by its lower-left corner can reach up to
    // kMaxSpan cells beyond it.
    const int64_t x0 = clamp_x(floor_div(static_cast<int64_t>(r.min.x) - bounds_.min.x, cell_w_) - kMaxSpan);
    const int64_t y0 = clamp_y(floor_div(static_cast<int64_t>(r.min.y) - bounds_.min.y, cell_h_) - kMaxSpan);
    const int64_t x1 = clamp_x(floor_div(static_cast<int64_t>(r.max.x) - bounds_.min.x, cell_w_));
    const int64_t y1 = clamp_y(floor_div(static_cast<int64_t>(r.max.y) - bounds_.min.y, cell_h_));
    // Big entries are returned by every query, even one that misses the bounds.
    std::vector<std::span<const Entry>> runs{std::span<const Entry>(big_)};
    // An empty rectangle, or one wholly outside the bounds, gets only the big list, before the
    // quarter-grid test can ask for a full scan.
    if (r.is_empty() || static_cast<int64_t>(r.max.x) < bounds_.min.x || static_cast<int64_t>(r.max.y) < bounds_.min.y ||
        static_cast<int64_t>(r.min.x) > bounds_.max.x || static_cast<int64_t>(r.min.y) > bounds_.max.y)
        return runs;
    // A view over a quarter of the grid or more: scanning everything is as cheap.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) * 4 >= nx_ * ny_) return std::nullopt;
    // Cells x0..x1 of one row are adjacent in entries_, so each row is one span.
    for (int64_t y = y0; y <= y1; ++y) {
        const size_t row = static_cast<size_t>(y * nx_);
        const size_t begin = cell_start_[row + static_cast<size_t>(x0)];
        const size_t end = cell_start_[row + static_cast<size_t>(x1) + 1];
        runs.emplace_back(entries_.data() + begin, end - begin);
    }
    return runs;
}

std::optional<std::vector<uint32_t>> DrawIndex::query(const geo::AABB& r) const {
    const auto runs = near(r);
    if (!runs) return std::nullopt;
    std::vector<uint32_t> out;
    for (const std::span<const Entry> run : *runs)
        for (const Entry& e : run) out.push_back(e.index);
    // Every entry sits in exactly one of big_ and entries_, so sorting gives ascending indices
    // without duplicates.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace qel::viewer
