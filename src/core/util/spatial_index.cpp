/*
 * Keeps boxes in an unsorted buffer (level 0) and in static trees, where level k holds up to 64 <<
 * k entries, while loc_ maps each id to the level and slot of its live copy. Inserts fill the
 * buffer; once it passes 64 entries, flush() merges it with the occupied lower trees into one new
 * tree. Removal only clears loc_ and counts the entry dead, so every scan checks live_at.
 */
#include "util/spatial_index.hpp"

#include <algorithm>
#include <limits>

#include "errors/internal_error.hpp"

namespace qel::util {
namespace {

// Moves bit i of x to bit 2i, e.g. 0b11 becomes 0b0101; x must be below 65536, as the grid
// coordinates are.
uint32_t interleave_bits(uint32_t x) {
    x = (x | (x << 8)) & 0x00FF00FFu;
    x = (x | (x << 4)) & 0x0F0F0F0Fu;
    x = (x | (x << 2)) & 0x33333333u;
    x = (x | (x << 1)) & 0x55555555u;
    return x;
}

// Position along a Hilbert curve over a 16-bit grid (x, y < 65536), by
// branch-free prefix scans: a few dozen operations instead of a loop over
// every bit. Any order gives correct queries; a Hilbert order keeps the
// packed trees' nodes small.
uint32_t hilbert_key16(uint32_t x, uint32_t y) {
    uint32_t A, B, C, D;
    {
        const uint32_t a = x ^ y;
        const uint32_t b = 0xFFFFu ^ a;
        const uint32_t c = 0xFFFFu ^ (x | y);
        const uint32_t d = x & (y ^ 0xFFFFu);
        A = a | (b >> 1);
        B = (a >> 1) ^ a;
        C = ((c >> 1) ^ (b & (d >> 1))) ^ c;
        D = ((a & (c >> 1)) ^ (d >> 1)) ^ d;
    }
    for (const int shift : {2, 4}) {
        const uint32_t a = A, b = B, c = C, d = D;
        A = (a & (a >> shift)) ^ (b & (b >> shift));
        B = (a & (b >> shift)) ^ (b & ((a ^ b) >> shift));
        C ^= (a & (c >> shift)) ^ (b & (d >> shift));
        D ^= (b & (c >> shift)) ^ ((a ^ b) & (d >> shift));
    }
    {
        const uint32_t a = A, b = B, c = C, d = D;
        C ^= (a & (c >> 8)) ^ (b & (d >> 8));
        D ^= (b & (c >> 8)) ^ ((a ^ b) & (d >> 8));
    }
    const uint32_t a = C ^ (C >> 1);
    const uint32_t b = D ^ (D >> 1);
    const uint32_t i0 = x ^ y;
    const uint32_t i1 = b | (0xFFFFu ^ (i0 | a));
    return (interleave_bits(i1) << 1) | interleave_bits(i0);
}

// Takes the midpoint in 64 bits so lo + hi cannot overflow, then shifts it by 2^31 so signed order
// becomes unsigned order: centre(-3, 1) is -1, which gives 2147483647.
uint32_t centre(int32_t lo, int32_t hi) {
    const int64_t c = (int64_t{lo} + int64_t{hi}) / 2;
    return static_cast<uint32_t>(c + 2147483648LL);
}

IndexBox unite(const IndexBox& a, const IndexBox& b) {
    return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x),
            std::max(a.max_y, b.max_y)};
}

// The identity of unite: unite(kNeutral, b) == b for any box b.
constexpr IndexBox kNeutral{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                            std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};

}  // namespace

void SpatialIndex::place(Entry e, size_t level) {
    Level& lv = levels_[level];
    if (lv.entries.size() > kSlotMask) throw InternalError("spatial index: too many entries in one level");
    loc_[e.id] = make_loc(level, lv.entries.size());
    lv.entries.push_back(e);
}

// Copies only entries whose id still maps to this slot; removed entries and the stale copies left
// by re-inserting an id fail live_at.
void SpatialIndex::collect_live(size_t level, std::vector<Entry>& out) const {
    const Level& lv = levels_[level];
    for (size_t s = 0; s < lv.entries.size(); ++s)
        if (live_at(lv.entries[s], level, s)) out.push_back(lv.entries[s]);
}

void SpatialIndex::build_level(size_t level, std::vector<Entry> entries) {
    if (level >= levels_.size()) levels_.resize(level + 1);
    Level& lv = levels_[level];
    lv.entries.clear();
    lv.nodes.clear();
    lv.dead = 0;
    if (level == 0) {
        for (const Entry& e : entries) place(e, 0);
        return;
    }
    if (entries.empty()) return;
    // Sort along a Hilbert curve over the extent of the box centres, mapped
    // onto a 16-bit grid, so that consecutive entries are close. Each key
    // carries the entry's position in its low half: one plain integer sort.
    uint32_t lo_x = UINT32_MAX, lo_y = UINT32_MAX, hi_x = 0, hi_y = 0;
    for (const Entry& e : entries) {
        const uint32_t cx = centre(e.box.min_x, e.box.max_x), cy = centre(e.box.min_y, e.box.max_y);
        lo_x = std::min(lo_x, cx), hi_x = std::max(hi_x, cx);
        lo_y = std::min(lo_y, cy), hi_y = std::max(hi_y, cy);
    }
    // Scales the spread of the centres onto 0..65535, e.g. centres from 100 to 131170 give 0.5;
    // when all centres coincide the scale is 0 and every grid coordinate is 0.
    const double sx = hi_x > lo_x ? 65535.0 / double(hi_x - lo_x) : 0.0;
    const double sy = hi_y > lo_y ? 65535.0 / double(hi_y - lo_y) : 0.0;
    std::vector<uint64_t> keys(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const IndexBox& b = entries[i].box;
        const auto gx = static_cast<uint32_t>(double(centre(b.min_x, b.max_x) - lo_x) * sx);
        const auto gy = static_cast<uint32_t>(double(centre(b.min_y, b.max_y) - lo_y) * sy);
        // The low half, the index into `entries`, breaks ties between equal curve positions and is
        // recovered by the cast when placing.
        keys[i] = (uint64_t{hilbert_key16(gx, gy)} << 32) | i;
    }
    std::sort(keys.begin(), keys.end());
    lv.entries.reserve(entries.size());
    for (const uint64_t k : keys) place(entries[static_cast<uint32_t>(k)], level);
    // Nodes bottom-up.
    const std::vector<IndexBox>* below = nullptr;
    size_t count = lv.entries.size();
    // Groups 16 boxes under each parent until one root remains: 300 entries give layers of 19, 2
    // and 1 nodes. Even a single entry gets a root layer, which query reads first.
    do {
        std::vector<IndexBox> up((count + kFanout - 1) / kFanout, kNeutral);
        for (size_t i = 0; i < count; ++i) {
            const IndexBox& b = below ? (*below)[i] : lv.entries[i].box;
            up[i / kFanout] = unite(up[i / kFanout], b);
        }
        lv.nodes.push_back(std::move(up));
        below = &lv.nodes.back();
        count = below->size();
    } while (count > 1);
}

void SpatialIndex::flush() {
    // Merge the buffer with the trees below the first level that is empty
    // and large enough to take them all.
    std::vector<Entry> carry;
    collect_live(0, carry);
    // Absorbs every occupied level on the way up and stops at the first free one whose capacity 64
    // << k holds the carry: 65 buffered entries go to an empty level 1, and with level 1 also
    // holding 65, all 130 go to level 2.
    size_t k = 1;
    for (;;) {
        if (k < levels_.size() && !levels_[k].entries.empty()) {
            collect_live(k, carry);
            levels_[k] = Level{};
        } else if (capacity(k) >= carry.size()) {
            break;
        }
        ++k;
    }
    levels_[0] = Level{};
    // Dead entries are dropped here, since carry holds live ones only; build_level rewrites loc_
    // for every carried id.
    build_level(k, std::move(carry));
}

void SpatialIndex::insert(uint32_t id, const IndexBox& box) {
    // kNone marks an absent id in loc_, so it cannot itself be used as an id.
    if (id == kNone) throw InternalError("spatial index: id out of range");
    if (id >= loc_.size()) loc_.resize(std::max<size_t>(id + 1, loc_.size() + loc_.size() / 2), kNone);
    // Any existing copy of id is marked dead first, which keeps live_ right after the increment
    // below.
    remove(id);
    place({box, id}, 0);
    ++live_;
    if (levels_[0].entries.size() > kBufferCap) flush();
}

void SpatialIndex::insert_many(std::span<const Entry> entries) {
    for (const Entry& e : entries) {
        if (e.id == kNone) throw InternalError("spatial index: id out of range");
        if (e.id >= loc_.size()) loc_.resize(std::max<size_t>(e.id + 1, loc_.size() + loc_.size() / 2), kNone);
        remove(e.id);
        place(e, 0);
        ++live_;
    }
    // One flush covers the whole batch, so the buffer may exceed 64 entries before it runs; a
    // repeated id keeps its last box.
    if (levels_[0].entries.size() > kBufferCap) flush();
}

void SpatialIndex::remove(uint32_t id) {
    if (!contains(id)) return;
    const size_t level = loc_[id] >> kSlotBits;
    loc_[id] = kNone;
    --live_;
    Level& lv = levels_[level];
    ++lv.dead;
    // A level of at least 32 entries with more dead than live entries is rebuilt from the live
    // ones: 40 entries with 21 dead leave 19.
    if (lv.dead * 2 > lv.entries.size() && lv.entries.size() >= 32) {
        std::vector<Entry> keep;
        keep.reserve(lv.entries.size() - lv.dead);
        collect_live(level, keep);
        build_level(level, std::move(keep));
    } else if (lv.dead == lv.entries.size()) {
        lv.entries.clear();
        lv.nodes.clear();
        lv.dead = 0;
    }
}

void SpatialIndex::relabel(uint32_t from, uint32_t to) {
    if (from == to) return;
    if (!contains(from)) {
        if (to < loc_.size()) {
            if (loc_[to] != kNone) throw InternalError("spatial index: relabel onto a live id");
        }
        return;
    }
    if (to == kNone) throw InternalError("spatial index: id out of range");
    if (to >= loc_.size()) loc_.resize(std::max<size_t>(to + 1, loc_.size() + loc_.size() / 2), kNone);
    if (loc_[to] != kNone) throw InternalError("spatial index: relabel onto a live id");
    const uint32_t loc = loc_[from];
    // The entry stays in its slot; only its id and the two loc_ cells change.
    levels_[loc >> kSlotBits].entries[loc & kSlotMask].id = to;
    loc_[to] = loc;
    loc_[from] = kNone;
}

void SpatialIndex::clear() {
    levels_.assign(1, Level{});
    loc_.clear();
    live_ = 0;
}

size_t SpatialIndex::memory_bytes() const {
    // Counts capacities, so reserved but unused room is included.
    size_t b = loc_.capacity() * sizeof(uint32_t);
    for (const Level& lv : levels_) {
        b += lv.entries.capacity() * sizeof(Entry);
        for (const auto& n : lv.nodes) b += n.capacity() * sizeof(IndexBox);
    }
    return b;
}

}  // namespace qel::util
