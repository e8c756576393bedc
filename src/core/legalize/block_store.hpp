#pragma once
// The block list of the repair, kept so that one fix visits only the blocks
// near its violation: blocks live in an arena, in list order through a
// singly linked chain, with their boxes in the shared spatial index. A
// block replaced by pieces is marked dead and the pieces are chained in its
// place, so the list order is exactly that of rebuilding the whole list
// with each block swapped for its replacement.
#include <cstdint>
#include <vector>

#include "legalize/blocks.hpp"
#include "util/spatial_index.hpp"

namespace qel::legalize {

class BlockStore {
public:
    explicit BlockStore(Blocks blocks);

    size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }

    // Ids of the live blocks whose integer box touches or overlaps `box`
    // (in index order: each block's fix is independent of the others').
    std::vector<uint32_t> near(const geo::AABB& box) const;
    const PolygonF64& block(uint32_t id) const { return arena_[id]; }
    // Puts the pieces, in order, where block `id` was.
    void replace(uint32_t id, Blocks pieces);

    // The live blocks in list order.
    Blocks to_blocks() const;

private:
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    uint32_t append(PolygonF64 block);

    std::vector<PolygonF64> arena_;
    std::vector<uint32_t> next_;
    std::vector<bool> alive_;
    uint32_t head_ = kEnd;
    size_t live_ = 0;
    util::SpatialIndex index_;
};

}  // namespace qel::legalize
