#pragma once
// The steps every union by edge cancellation shares, for integer and float
// points alike (the tiled union of geo/tiled_union.cpp and the tiled fill of
// geo/tiled_fill.cpp glue tile results along their cut lines, through
// TileGlue below; the legalizer's tile union, legalize/tile_union.cpp,
// cancels the shared edges of disjoint tiles):
//  - along one line, directed edges counted with their direction: where
//    opposite edges cover a stretch the region lies on both sides and the
//    stretch goes, what is left over is outline;
//  - a closed walk of outline edges split into simple loops at every vertex
//    it visits twice (two contours touching at a point), as the boolean
//    engine's strictly simple output splits them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geo/contour_clean.hpp"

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

// A line x = at (vertical) or y = at: `line_pos` is the coordinate such a
// line is compared with, `line_run` the one along it, `line_point` the point
// of the line at `along`.
template <class P>
auto line_pos(const P& v, bool vertical) {
    return vertical ? v.x : v.y;
}
template <class P>
auto line_run(const P& v, bool vertical) {
    return vertical ? v.y : v.x;
}
template <class P, class C>
P line_point(C at, C along, bool vertical) {
    return vertical ? P{at, along} : P{along, at};
}

// How many vertical strips to cut `total` edges in a box of width x height
// into: tiles come out roughly square on a uniform input, total /
// tile_edges of them, sqrt of that many strips on a square box, more on a
// wide one (a long jogged wire is cut along its length) and fewer on a tall
// one.
inline size_t tile_strip_count(size_t total, size_t tile_edges, int64_t width, int64_t height) {
    const double tiles_wanted = std::ceil(double(total) / double(tile_edges));
    const double aspect = double(std::max<int64_t>(width, 1)) / double(std::max<int64_t>(height, 1));
    return static_cast<size_t>(std::clamp(std::ceil(std::sqrt(tiles_wanted * aspect)), 1.0, tiles_wanted));
}

// A tile's sides: x low, x high, y low, y high; a side without a line is
// the edge of the whole input (nothing lies beyond it).
template <class C>
struct TileFrame {
    C at[4] = {0, 0, 0, 0};
    int64_t line[4] = {-1, -1, -1, -1};  // the TileGlue's line number, -1 for none
};

// Glues the results of tiles cut at axis-parallel lines back together.
// Policy gives:
//  - Point, an integer point type with members x, y;
//  - key(Point): a totally ordered key, equal exactly for equal points
//    (hashed by VertexKeyHash); chains are matched in the key's order;
//  - cross(o, a, b): the exact turn test;
//  - kDropCutPoints: whether a vertex on a line that lies within one unit
//    of the chord of its neighbours goes (true where the cutting rounded
//    slanted crossings to the grid, so that a cut point is off its edge by
//    up to half a unit; false where the lines keep clear of slanted edges
//    and every point on a line is exact).
// A tile's result contour that touches none of its lines is final as it
// is. The others are directed edges with the region on their left: along
// each line the edges of the two sides are cut at every end point on the
// line and counted with their direction, so overlapping opposite pieces
// cancel; what remains is chained into closed walks, each split at any
// vertex it visits twice, and the collinear vertices left are dropped.
template <class Policy>
class TileGlue {
public:
    using P = typename Policy::Point;
    using C = decltype(P::x);
    using Contour = std::vector<P>;
    using Frame = TileFrame<C>;

    // A line of the tiling; returns its number.
    size_t add_line(bool vertical, C at) {
        lines_.push_back({vertical, at, {}, {}});
        return lines_.size() - 1;
    }

    // The lines at `at`, in order; returns their numbers.
    std::vector<int64_t> add_lines(bool vertical, const std::vector<C>& at) {
        std::vector<int64_t> numbers(at.size());
        for (size_t j = 0; j < at.size(); ++j) numbers[j] = static_cast<int64_t>(add_line(vertical, at[j]));
        return numbers;
    }

    // The frame of slab k of `base` cut at the lines `at` (numbered
    // `numbers`): slab k lies between lines k - 1 and k.
    static Frame slab_frame(Frame base, bool vertical, const std::vector<C>& at, const std::vector<int64_t>& numbers,
                            size_t k) {
        const int low = vertical ? 0 : 2;
        if (k > 0) base.at[low] = at[k - 1], base.line[low] = numbers[k - 1];
        if (k < at.size()) base.at[low + 1] = at[k], base.line[low + 1] = numbers[k];
        return base;
    }

    // Takes a tile's result contour: final when it touches none of the
    // tile's lines, else cut into chains between points on the lines, its
    // edges along the lines kept aside for counting.
    void add(Contour&& c, const Frame& f, std::vector<Contour>& out) {
        const auto on = [&](const P& v, int side) {
            return f.line[side] >= 0 && (side < 2 ? v.x : v.y) == f.at[side];
        };
        const auto node = [&](const P& v) { return on(v, 0) || on(v, 1) || on(v, 2) || on(v, 3); };
        // The line that the edge a-b runs along, or -1.
        const auto along = [&](const P& a, const P& b) -> int64_t {
            for (int side = 0; side < 4; ++side)
                if (on(a, side) && on(b, side)) return f.line[side];
            return -1;
        };
        const auto note_node = [&](const P& v) {
            for (int side = 0; side < 4; ++side)
                if (on(v, side)) lines_[f.line[side]].nodes.push_back(line_run(v, side < 2));
        };
        const size_t n = c.size();
        size_t first = 0;
        while (first < n && !node(c[first])) ++first;
        if (first == n) {
            out.push_back(std::move(c));
            return;
        }
        size_t begin = buffer_.size();
        buffer_.push_back(c[first]);
        for (size_t s = 1; s <= n; ++s) {
            const P a = c[(first + s - 1) % n], b = c[(first + s) % n];
            if (buffer_.size() == begin + 1) {
                const int64_t l = along(a, b);
                if (l >= 0) {  // cancelled against the other side later
                    const bool vertical = lines_[l].vertical;
                    lines_[l].edges.emplace_back(line_run(a, vertical), line_run(b, vertical));
                    buffer_.back() = b;
                    continue;
                }
            }
            buffer_.push_back(b);
            if (node(b)) {
                note_node(buffer_[begin]);
                note_node(b);
                chains_.push_back({begin, buffer_.size(), Policy::key(buffer_[begin]), Policy::key(b)});
                begin = buffer_.size();
                buffer_.push_back(b);
            }
        }
        buffer_.resize(begin);
    }

    // Cancels along the lines and chains everything into closed, strictly
    // simple contours. False when the pieces do not close up (never seen;
    // the caller then works the input in one piece).
    bool finish(std::vector<Contour>& out) {
        for (Line& l : lines_) cancel_along(l);
        const size_t m = chains_.size();
        std::vector<size_t> order(m);
        for (size_t i = 0; i < m; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return chains_[a].from < chains_[b].from; });
        std::vector<Key> from_sorted(m);
        for (size_t i = 0; i < m; ++i) from_sorted[i] = chains_[order[i]].from;
        std::vector<char> used(m, 0);
        Contour walk;
        std::vector<char> cut_point;
        for (size_t start = 0; start < m; ++start) {
            if (used[start]) continue;
            walk.clear();
            cut_point.clear();
            size_t c = start;
            for (;;) {
                used[c] = 1;
                const Chain& ch = chains_[c];
                if constexpr (Policy::kDropCutPoints) {
                    cut_point.resize(walk.size() + 1, 0);
                    cut_point.back() = 1;
                    cut_point.resize(walk.size() + (ch.end - 1 - ch.begin), 0);
                }
                walk.insert(walk.end(), buffer_.begin() + static_cast<ptrdiff_t>(ch.begin),
                            buffer_.begin() + static_cast<ptrdiff_t>(ch.end - 1));
                size_t p = static_cast<size_t>(std::lower_bound(from_sorted.begin(), from_sorted.end(), ch.to) -
                                               from_sorted.begin());
                while (p < m && from_sorted[p] == ch.to && used[order[p]]) ++p;
                if (p == m || from_sorted[p] != ch.to) {
                    if (ch.to != chains_[start].from) return false;
                    break;
                }
                c = order[p];
            }
            if constexpr (Policy::kDropCutPoints) drop_cut_points(walk, cut_point);
            split_at_repeats(std::move(walk), Policy::key, [&out](Contour&& loop) {
                loop = without_collinear(std::span<const P>(loop), Policy::cross);
                if (loop.size() >= 3 && twice_signed_area(loop) != 0) out.push_back(std::move(loop));
            });
            walk = Contour{};
        }
        return true;
    }

private:
    using Key = decltype(Policy::key(P{}));
    struct Chain {
        size_t begin, end;  // vertices in buffer_, both end points included
        Key from, to;       // keys of the end points
    };
    struct Line {
        bool vertical;
        C at;
        std::vector<std::pair<C, C>> edges;  // (from, to) along the line
        std::vector<C> nodes;                // chain end points on the line
    };

    // The edges along a line: those of the two sides, cut at every end
    // point and node on the line and counted with their direction; where
    // opposite edges cover a piece the region lies on both sides and the
    // piece goes; what is left over stays, as chains of one edge. (A tile's
    // own result may run along its line both ways, a bridge of no width
    // that the boolean engine leaves where a cut hole meets the line: the
    // count takes it away too.)
    void cancel_along(Line& l) {
        if (l.edges.empty()) return;
        // Rising edges add, falling ones take away; nodes only break the
        // line, so that chains end where a stretch ends.
        struct Event {
            C t;
            int32_t delta;
        };
        std::vector<Event> events;
        events.reserve(2 * l.edges.size() + l.nodes.size());
        for (C t : l.nodes) events.push_back({t, 0});
        for (const auto& e : l.edges) {
            const int32_t sign = e.second > e.first ? 1 : -1;
            events.push_back({std::min(e.first, e.second), sign});
            events.push_back({std::max(e.first, e.second), -sign});
        }
        std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
        for_each_net_stretch(std::span<const Event>(events), [&](C t0, C t1, int count) {
            const P a = line_point<P>(l.at, count > 0 ? t0 : t1, l.vertical);
            const P b = line_point<P>(l.at, count > 0 ? t1 : t0, l.vertical);
            for (int k = 0; k < std::abs(count); ++k) {
                const size_t begin = buffer_.size();
                buffer_.push_back(a);
                buffer_.push_back(b);
                chains_.push_back({begin, begin + 2, Policy::key(a), Policy::key(b)});
            }
            return true;
        });
        l.edges = {};
        l.nodes = {};
    }

    // A slanted edge cut at a line keeps the cut point, rounded off the
    // edge by up to half a unit, so without_collinear keeps it too. Points
    // on the lines within one unit of the chord of their neighbours (and
    // between them) go; the outline moves by at most that unit.
    static void drop_cut_points(Contour& walk, const std::vector<char>& cut_point) {
        const size_t n = walk.size();
        if (n < 4) return;
        Contour kept;
        kept.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const P v = walk[i];
            if (cut_point[i] && !kept.empty()) {
                const P p = kept.back(), q = walk[i + 1 == n ? 0 : i + 1];
                const double dx = double(q.x - p.x), dy = double(q.y - p.y);
                const double len2 = dx * dx + dy * dy;
                const double along = double(v.x - p.x) * dx + double(v.y - p.y) * dy;
                const double off = double(Policy::cross(p, v, q));
                if (len2 > 0 && along > 0 && along < len2 && off * off <= len2) continue;
            }
            kept.push_back(v);
        }
        if (kept.size() >= 3) walk = std::move(kept);
    }

    std::vector<Line> lines_;
    Contour buffer_;
    std::vector<Chain> chains_;
};

}  // namespace qel::geo
