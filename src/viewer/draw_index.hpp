#pragma once
// A bucket grid over the draw list's boxes, so that a frame zoomed into a
// big layout visits the entries near the view instead of all of them.
//
// Each entry is filed under the grid cell of its box's lower-left corner;
// entries larger than kMaxSpan cells in either direction are kept on a
// separate list that every query returns. A query for a world rectangle
// therefore looks at the cells from (min - kMaxSpan cells) to max, and
// gives back candidate indices in ascending draw-list order (a superset of
// the entries whose box meets the rectangle; callers still test each box).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "viewer/draw_list.hpp"

namespace qel::viewer {

class DrawIndex {
public:
    static constexpr int64_t kMaxSpan = 4;
    static constexpr uint32_t kPaintsNothing = 0x80000000u;

    void build(const DrawList& items);
    // An entry as the grid keeps it: its box, draw-list index and layer
    // slot (see layer_slots), side by side so that a frame reads the
    // entries near the view in one sweep.
    struct Entry {
        geo::AABB box;
        uint32_t index;
        uint32_t slot;
    };

    // Candidates for `r` in ascending order, or nothing when the rectangle
    // covers so much of the grid that a plain scan is cheaper.
    std::optional<std::vector<uint32_t>> query(const geo::AABB& r) const;
    // The same candidates as runs of entries, in no particular order.
    std::optional<std::vector<std::span<const Entry>>> near(const geo::AABB& r) const;

    // Compact per-entry data for plain scans: the boxes, and each entry's
    // layer as a small slot number into layers(), with kPaintsNothing set
    // for entries that paint nothing (paths of width 0 or less).
    const std::vector<geo::AABB>& boxes() const { return boxes_; }
    const std::vector<uint32_t>& layer_slots() const { return slots_; }
    const std::vector<ids::LayerId>& layers() const { return layers_; }
    // Entry i's layer slot (without kPaintsNothing), from a byte per entry
    // when there are few layers: painting looks it up once per pixel.
    uint32_t slot_of(uint32_t i) const {
        return byte_slots_.empty() ? slots_[i] & ~kPaintsNothing : byte_slots_[i];
    }

private:
    geo::AABB bounds_;
    int64_t cell_w_ = 1, cell_h_ = 1;
    int64_t nx_ = 0, ny_ = 0;
    std::vector<uint32_t> cell_start_;  // nx * ny + 1 offsets into entries_
    std::vector<Entry> entries_;
    std::vector<Entry> big_;
    std::vector<geo::AABB> boxes_;
    std::vector<uint32_t> slots_;
    std::vector<uint8_t> byte_slots_;  // empty with more than 255 layers
    std::vector<ids::LayerId> layers_;
};

}  // namespace qel::viewer
