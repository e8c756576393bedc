#pragma once
// The two steps every union by edge cancellation shares, for integer and
// float points alike (the tiled union of geo/tiled_union.cpp glues tile
// results along its cut lines; the legalizer's tile union,
// legalize/tile_union.cpp, cancels the shared edges of disjoint tiles):
//  - along one line, directed edges counted with their direction: where
//    opposite edges cover a stretch the region lies on both sides and the
//    stretch goes, what is left over is outline;
//  - a closed walk of outline edges split into simple loops at every vertex
//    it visits twice (two contours touching at a point), as the boolean
//    engine's strictly simple output splits them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qel::geo {

// Events of one line, sorted by position t: delta +1 where an edge running
// forwards starts or one running backwards ends, -1 at its other end, 0 at
// a position that only breaks the line. Calls stretch(t0, t1, count) for
// every stretch between consecutive positions whose net count is not zero
// (positive: the leftover runs forwards, count times), in order. Stops and
// returns false as soon as stretch returns false.
template <class Event, class Stretch>
bool for_each_net_stretch(std::span<const Event> events, Stretch&& stretch) {
    int count = 0;
    for (size_t i = 0; i < events.size();) {
        const auto t = events[i].t;
        for (; i < events.size() && events[i].t == t; ++i) count += events[i].delta;
        if (count != 0 && i < events.size() && !stretch(t, events[i].t, count)) return false;
    }
    return true;
}

// Hashes of the vertex keys below (a 64-bit key is already spread; a pair
// of coordinate bit patterns is mixed).
struct VertexKeyHash {
    size_t operator()(uint64_t k) const noexcept { return static_cast<size_t>(k); }
    size_t operator()(const std::pair<uint64_t, uint64_t>& k) const noexcept {
        const uint64_t h = k.first * 0x9e3779b97f4a7c15ull ^ (k.second + 0x7f4a7c159e3779b9ull);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// Splits the closed walk at every vertex it visits twice: on meeting a
// vertex already on the stack, the part above it is a loop of its own.
// key(p) identifies a vertex (equal keys, equal points). Calls
// loop(std::vector<P>&&) for each loop, the walk's remainder last; a walk
// that visits no vertex twice is handed over whole.
template <class P, class Key, class Loop>
void split_at_repeats(std::vector<P>&& walk, Key&& key, Loop&& loop) {
    using K = decltype(key(walk[0]));
    std::vector<K> keys(walk.size());
    for (size_t i = 0; i < walk.size(); ++i) keys[i] = key(walk[i]);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) == keys.end()) {
        loop(std::move(walk));
        return;
    }
    std::unordered_map<K, size_t, VertexKeyHash> at;
    std::vector<P> stack;
    for (const P& v : walk) {
        auto [it, fresh] = at.try_emplace(key(v), stack.size());
        if (fresh) {
            stack.push_back(v);
            continue;
        }
        const size_t p = it->second;
        std::vector<P> part(stack.begin() + static_cast<ptrdiff_t>(p), stack.end());
        for (size_t i = p + 1; i < stack.size(); ++i) at.erase(key(stack[i]));
        stack.resize(p + 1);
        loop(std::move(part));
    }
    loop(std::move(stack));
}

}  // namespace qel::geo
