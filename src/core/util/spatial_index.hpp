#pragma once
// A dynamic index of integer boxes keyed by caller-chosen ids, answering
// "which boxes touch or overlap this box" (closed boxes, the AABB::overlaps
// rule) in about log n plus the number of answers.
//
// Layout: a small unsorted buffer plus a logarithmic stack of static packed
// R-trees (entries sorted along a Hilbert curve of their centres, nodes of
// 16 children built bottom-up). An insertion goes to the buffer; a full
// buffer is merged with the smaller trees into the next free level (the
// binary-counter scheme), so inserting costs amortised O(log^2 n) and a
// query visits O(log n) trees. Removal marks the entry dead (a tree whose
// dead entries outnumber its live ones is rebuilt). Ids are dense small
// integers (the index keeps one 32-bit location per id); relabel() renames
// an entry in O(1), which is what a swap-removal in the caller's own array
// needs.
//
// Per entry: 20 bytes in its tree plus 4 bytes of location, plus about
// 1.3 bytes of tree nodes.
//
// Boxes with min > max (empty boxes) may be stored: node boxes are the
// component-wise min of minima and max of maxima of their children, which
// keeps the pruning exact for them as well.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace qel::util {

struct IndexBox {
    int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;

    friend bool operator==(const IndexBox&, const IndexBox&) = default;
    constexpr bool overlaps(const IndexBox& o) const {
        return !(o.min_x > max_x || o.max_x < min_x || o.min_y > max_y || o.max_y < min_y);
    }
    constexpr bool is_proper() const { return min_x <= max_x && min_y <= max_y; }
};

class SpatialIndex {
public:
    struct Entry {
        IndexBox box;
        uint32_t id = 0;
    };

    size_t size() const { return live_; }
    bool contains(uint32_t id) const { return id < loc_.size() && loc_[id] != kNone; }

    // Adds (or, for an id already present, replaces) the box of id.
    void insert(uint32_t id, const IndexBox& box);
    // Adds many at once; cheaper than one by one (one sort for the batch).
    void insert_many(std::span<const Entry> entries);
    // No-op for an absent id.
    void remove(uint32_t id);
    // The entry of `from` (if any) becomes the entry of `to`; `to` must be
    // absent or equal to `from`. `from` is absent afterwards.
    void relabel(uint32_t from, uint32_t to);
    void clear();

    // Calls f(id) for every stored box that touches or overlaps q. The index
    // must not be changed from inside f.
    template <class F>
    void query(const IndexBox& q, F&& f) const;

    // Bytes held (for the benchmarks).
    size_t memory_bytes() const;

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr uint32_t kSlotBits = 27;
    static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
    static constexpr size_t kBufferCap = 64;
    static constexpr size_t kFanout = 16;

    struct Level {
        std::vector<Entry> entries;
        std::vector<std::vector<IndexBox>> nodes;  // nodes[0] over entries, last has one node
        size_t dead = 0;
    };

    static constexpr uint32_t make_loc(size_t level, size_t slot) {
        return static_cast<uint32_t>(level << kSlotBits | slot);
    }
    bool live_at(const Entry& e, size_t level, size_t slot) const {
        return loc_[e.id] == make_loc(level, slot);
    }
    size_t capacity(size_t level) const { return kBufferCap << level; }
    void place(Entry e, size_t level);
    void collect_live(size_t level, std::vector<Entry>& out) const;
    void build_level(size_t level, std::vector<Entry> entries);
    void flush();

    std::vector<Level> levels_{1};  // levels_[0] is the unsorted buffer
    std::vector<uint32_t> loc_;     // per id: level << 27 | slot, or kNone
    size_t live_ = 0;
};

template <class F>
void SpatialIndex::query(const IndexBox& q, F&& f) const {
    const Level& buf = levels_[0];
    for (size_t s = 0; s < buf.entries.size(); ++s) {
        const Entry& e = buf.entries[s];
        if (e.box.overlaps(q) && live_at(e, 0, s)) f(e.id);
    }
    for (size_t l = 1; l < levels_.size(); ++l) {
        const Level& lv = levels_[l];
        if (lv.entries.empty()) continue;
        // Explicit stack of (node depth, node index); depth 0 are leaves'
        // parents. 16 children per node and at most 8 depths fit in 128.
        struct Item { uint32_t depth, index; };
        Item stack[16 * 9];
        size_t top = 0;
        const uint32_t root_depth = static_cast<uint32_t>(lv.nodes.size() - 1);
        if (lv.nodes[root_depth][0].overlaps(q)) stack[top++] = {root_depth, 0};
        while (top > 0) {
            const Item it = stack[--top];
            const size_t first = it.index * kFanout;
            if (it.depth == 0) {
                const size_t last = std::min(first + kFanout, lv.entries.size());
                for (size_t s = first; s < last; ++s) {
                    const Entry& e = lv.entries[s];
                    if (e.box.overlaps(q) && live_at(e, l, s)) f(e.id);
                }
            } else {
                const auto& children = lv.nodes[it.depth - 1];
                const size_t last = std::min(first + kFanout, children.size());
                for (size_t c = first; c < last; ++c)
                    if (children[c].overlaps(q)) stack[top++] = {it.depth - 1, static_cast<uint32_t>(c)};
            }
        }
    }
}

}  // namespace qel::util
