/*
 * Implements BlockStore. Block ids are arena positions and are never reused, so `next_` and
 * `alive_` stay parallel to `arena_`. The constructor links blocks in input order and bulk-loads
 * the spatial index. `replace` appends pieces at the arena's end but splices them into the chain
 * directly after the replaced block. `to_blocks` walks the chain from `head_`, skipping dead ids.
 */
#include "legalize/block_store.hpp"

#include "errors/internal_error.hpp"
#include "geo/predicates.hpp"

namespace qel::legalize {

using geo::index_box;

BlockStore::BlockStore(Blocks blocks) {
    arena_.reserve(blocks.size());
    next_.reserve(blocks.size());
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint32_t id = static_cast<uint32_t>(i);
        entries.push_back({index_box(blocks[i].aabb()), id});
        arena_.push_back(std::move(blocks[i]));
        // The last block gets kEnd, so the initial chain follows arena order exactly.
        next_.push_back(i + 1 < blocks.size() ? id + 1 : kEnd);
        alive_.push_back(true);
    }
    head_ = arena_.empty() ? kEnd : 0;
    live_ = arena_.size();
    index_.insert_many(entries);
}

uint32_t BlockStore::append(PolygonF64 block) {
    // kEnd marks the chain's end and cannot be an id, so at most kEnd blocks fit; past that the
    // store throws rather than letting the id wrap.
    if (arena_.size() >= kEnd) throw InternalError("legalize: block store is full");
    const uint32_t id = static_cast<uint32_t>(arena_.size());
    index_.insert(id, index_box(block.aabb()));
    arena_.push_back(std::move(block));
    next_.push_back(kEnd);
    alive_.push_back(true);
    ++live_;
    return id;
}

std::vector<uint32_t> BlockStore::near(const geo::AABB& box) const {
    std::vector<uint32_t> ids;
    index_.query(index_box(box), [&](uint32_t id) { ids.push_back(id); });
    return ids;
}

// Example: chain 0→1→2; replace(1, {a, b}) appends a as 3 and b as 4, giving 0→1→3→4→2. With 1
// dead, to_blocks yields 0, 3, 4, 2. Empty `pieces` simply removes the block from the list.
void BlockStore::replace(uint32_t id, Blocks pieces) {
    uint32_t after = id;
    for (PolygonF64& p : pieces) {
        const uint32_t nid = append(std::move(p));
        next_[nid] = next_[after];
        next_[after] = nid;
        after = nid;
    }
    alive_[id] = false;
    arena_[id] = PolygonF64{};  // its vertices are not needed again
    --live_;
    index_.remove(id);
}

Blocks BlockStore::to_blocks() const {
    Blocks out;
    out.reserve(live_);
    for (uint32_t id = head_; id != kEnd; id = next_[id])
        if (alive_[id]) out.push_back(arena_[id]);
    return out;
}

}  // namespace qel::legalize
