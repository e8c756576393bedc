#include "geo/tiled_fill.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "geo/edge_gluing.hpp"

namespace qel::geo {
namespace {

using Key = std::pair<uint64_t, uint64_t>;

int64_t pos(Point64 v, bool vertical) { return vertical ? v.x : v.y; }
int64_t run(Point64 v, bool vertical) { return vertical ? v.y : v.x; }
Point64 point(int64_t at, int64_t along, bool vertical) { return vertical ? Point64{at, along} : Point64{along, at}; }
Key key_of(Point64 v) { return {static_cast<uint64_t>(v.x), static_cast<uint64_t>(v.y)}; }

__int128 cross(Point64 a, Point64 b, Point64 c) {
    return __int128{b.x - a.x} * (c.y - a.y) - __int128{b.y - a.y} * (c.x - a.x);
}

// num / den rounded to the nearest integer (halves away from zero), den > 0.
int64_t round_div(__int128 num, __int128 den) {
    const __int128 q = (2 * (num < 0 ? -num : num) + den) / (2 * den);
    return static_cast<int64_t>(num < 0 ? -q : q);
}

// ------------------------------------------------------------------ lines

// Up to parts - 1 increasing lines strictly inside the values' range, each
// at a value, splitting the values into parts of about equal counts.
std::vector<int64_t> quantile_lines(std::vector<int64_t> values, size_t parts) {
    std::vector<int64_t> lines;
    if (values.empty() || parts < 2) return lines;
    std::sort(values.begin(), values.end());
    const int64_t lo = values.front(), hi = values.back();
    for (size_t k = 1; k < parts; ++k) {
        const int64_t at = values[k * values.size() / parts];
        if (at > lo && at < hi && (lines.empty() || at > lines.back())) lines.push_back(at);
    }
    return lines;
}

// ------------------------------------------------------------------ cutting

// Every contour of `in` cut into its pieces between the lines (part k lies
// between lines k - 1 and k). See step 2 of the header.
std::vector<Contours64> cut(Contours64&& in, const std::vector<int64_t>& lines, bool vertical) {
    std::vector<Contours64> parts(lines.size() + 1);
    if (lines.empty()) {
        parts[0] = std::move(in);
        return parts;
    }
    Contour64 split;
    std::vector<Contour64> piece(lines.size() + 1);
    std::vector<size_t> touched;
    for (Contour64& c : in) {
        const size_t n = c.size();
        if (n < 3) continue;
        // The contour with a vertex at every crossing of an edge and a line.
        split.clear();
        for (size_t i = 0; i < n; ++i) {
            const Point64 a = c[i], b = c[i + 1 == n ? 0 : i + 1];
            split.push_back(a);
            const int64_t pa = pos(a, vertical), pb = pos(b, vertical);
            if (pa == pb) continue;
            const int64_t lo = std::min(pa, pb), hi = std::max(pa, pb);
            auto first = std::upper_bound(lines.begin(), lines.end(), lo);
            auto last = std::lower_bound(lines.begin(), lines.end(), hi);
            if (first >= last) continue;
            const __int128 dr = __int128{run(b, vertical)} - run(a, vertical);
            const __int128 dp = __int128{pb} - pa;
            const auto crossing = [&](int64_t at) {
                __int128 num = (__int128{at} - pa) * dr, den = dp;
                if (den < 0) num = -num, den = -den;
                return point(at, run(a, vertical) + round_div(num, den), vertical);
            };
            if (pb > pa)
                for (auto it = first; it != last; ++it) split.push_back(crossing(*it));
            else
                for (auto it = last; it != first;) split.push_back(crossing(*--it));
        }
        // Each edge of the split contour goes to the slab that holds it; an
        // edge lying on a line belongs to neither (the runs' joins cover it).
        const size_t m = split.size();
        for (size_t i = 0; i < m; ++i) {
            const Point64 a = split[i], b = split[i + 1 == m ? 0 : i + 1];
            if (a == b) continue;
            const int64_t pa = pos(a, vertical), pb = pos(b, vertical);
            const int64_t lo = std::min(pa, pb);
            if (pa == pb && std::binary_search(lines.begin(), lines.end(), pa)) continue;
            const size_t s = static_cast<size_t>(std::upper_bound(lines.begin(), lines.end(), lo) - lines.begin());
            Contour64& p = piece[s];
            if (p.empty()) touched.push_back(s);
            if (p.empty() || !(p.back() == a)) p.push_back(a);
            p.push_back(b);
        }
        for (size_t s : touched) {
            Contour64& p = piece[s];
            while (p.size() > 1 && p.back() == p.front()) p.pop_back();
            if (p.size() >= 3) parts[s].push_back(std::move(p));
            p.clear();
        }
        touched.clear();
        Contour64().swap(c);
    }
    return parts;
}

// ------------------------------------------------------------------ gluing

// A tile's sides: x low, x high, y low, y high; a side without a line is
// the edge of the whole input.
struct Frame {
    int64_t at[4] = {0, 0, 0, 0};
    int64_t line[4] = {-1, -1, -1, -1};  // the Glue's line number, -1 for none
};

// The closed contour without repeated vertices and without vertices in line
// with their neighbours (exact in 128 bits).
Contour64 without_collinear(const Contour64& in) {
    Contour64 out;
    out.reserve(in.size());
    for (const Point64& v : in) {
        out.push_back(v);
        while (out.size() >= 3 && cross(out[out.size() - 3], out[out.size() - 2], out.back()) == 0)
            out.erase(out.end() - 2);
    }
    for (bool changed = true; changed && out.size() >= 3;) {
        changed = false;
        const size_t n = out.size();
        if (cross(out[n - 2], out[n - 1], out[0]) == 0) {
            out.pop_back();
            changed = true;
        } else if (cross(out[n - 1], out[0], out[1]) == 0) {
            out.erase(out.begin());
            changed = true;
        }
    }
    return out;
}

class Glue {
public:
    size_t add_line(bool vertical, int64_t at) {
        lines_.push_back({vertical, at, {}, {}});
        return lines_.size() - 1;
    }

    // A tile's result contour: final when it touches none of the tile's
    // lines, else cut into chains between points on the lines, its edges
    // along the lines kept aside for counting.
    void add(Contour64&& c, const Frame& f, Contours64& out) {
        const auto on = [&](Point64 v, int side) {
            return f.line[side] >= 0 && (side < 2 ? v.x : v.y) == f.at[side];
        };
        const auto node = [&](Point64 v) { return on(v, 0) || on(v, 1) || on(v, 2) || on(v, 3); };
        const auto along = [&](Point64 a, Point64 b) -> int64_t {
            for (int side = 0; side < 4; ++side)
                if (on(a, side) && on(b, side)) return f.line[side];
            return -1;
        };
        const auto note_node = [&](Point64 v) {
            for (int side = 0; side < 4; ++side)
                if (on(v, side)) lines_[f.line[side]].nodes.push_back(run(v, side < 2));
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
            const Point64 a = c[(first + s - 1) % n], b = c[(first + s) % n];
            if (buffer_.size() == begin + 1) {
                const int64_t l = along(a, b);
                if (l >= 0) {
                    const bool vertical = lines_[l].vertical;
                    lines_[l].edges.emplace_back(run(a, vertical), run(b, vertical));
                    buffer_.back() = b;
                    continue;
                }
            }
            buffer_.push_back(b);
            if (node(b)) {
                note_node(buffer_[begin]);
                note_node(b);
                chains_.push_back({begin, buffer_.size(), key_of(buffer_[begin]), key_of(b)});
                begin = buffer_.size();
                buffer_.push_back(b);
            }
        }
        buffer_.resize(begin);
    }

    bool finish(Contours64& out) {
        for (Line& l : lines_) cancel_along(l);
        const size_t m = chains_.size();
        std::vector<size_t> order(m);
        for (size_t i = 0; i < m; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return chains_[a].from < chains_[b].from; });
        std::vector<Key> from_sorted(m);
        for (size_t i = 0; i < m; ++i) from_sorted[i] = chains_[order[i]].from;
        std::vector<char> used(m, 0);
        Contour64 walk;
        std::vector<char> cut_point;
        for (size_t start = 0; start < m; ++start) {
            if (used[start]) continue;
            walk.clear();
            cut_point.clear();
            size_t c = start;
            for (;;) {
                used[c] = 1;
                const Chain& ch = chains_[c];
                cut_point.resize(walk.size() + 1, 0);
                cut_point.back() = 1;
                cut_point.resize(walk.size() + (ch.end - 1 - ch.begin), 0);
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
            drop_cut_points(walk, cut_point);
            split_at_repeats(std::move(walk), key_of, [&out](Contour64&& loop) {
                loop = without_collinear(loop);
                if (loop.size() >= 3 && twice_signed_area(loop) != 0) out.push_back(std::move(loop));
            });
            walk = Contour64{};
        }
        return true;
    }

private:
    // A slanted edge cut at a line keeps the cut point, rounded off the
    // edge by up to half a unit, so without_collinear keeps it too. Points
    // on the lines within one unit of the chord of their neighbours (and
    // between them) go; the outline moves by at most that unit.
    static void drop_cut_points(Contour64& walk, const std::vector<char>& cut_point) {
        const size_t n = walk.size();
        if (n < 4) return;
        Contour64 kept;
        kept.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            const Point64 v = walk[i];
            if (cut_point[i] && !kept.empty()) {
                const Point64 p = kept.back(), q = walk[i + 1 == n ? 0 : i + 1];
                const double dx = double(q.x - p.x), dy = double(q.y - p.y);
                const double len2 = dx * dx + dy * dy;
                const double along = double(v.x - p.x) * dx + double(v.y - p.y) * dy;
                const double off = double(cross(p, v, q));
                if (len2 > 0 && along > 0 && along < len2 && off * off <= len2) continue;
            }
            kept.push_back(v);
        }
        if (kept.size() >= 3) walk = std::move(kept);
    }

    struct Chain {
        size_t begin, end;  // vertices in buffer_, both end points included
        Key from, to;
    };
    struct Line {
        bool vertical;
        int64_t at;
        std::vector<std::pair<int64_t, int64_t>> edges;  // (from, to) along the line
        std::vector<int64_t> nodes;
    };

    // Edges along a line counted with their direction: where opposite ones
    // cover a stretch the region lies on both sides and it goes; what is
    // left stays as chains of one edge. Nodes only break the line.
    void cancel_along(Line& l) {
        if (l.edges.empty()) return;
        struct Event {
            int64_t t;
            int32_t delta;
        };
        std::vector<Event> events;
        events.reserve(2 * l.edges.size() + l.nodes.size());
        for (int64_t t : l.nodes) events.push_back({t, 0});
        for (const auto& e : l.edges) {
            const int32_t sign = e.second > e.first ? 1 : -1;
            events.push_back({std::min(e.first, e.second), sign});
            events.push_back({std::max(e.first, e.second), -sign});
        }
        std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
        for_each_net_stretch(std::span<const Event>(events), [&](int64_t t0, int64_t t1, int count) {
            const Point64 a = point(l.at, count > 0 ? t0 : t1, l.vertical);
            const Point64 b = point(l.at, count > 0 ? t1 : t0, l.vertical);
            for (int k = 0; k < std::abs(count); ++k) {
                const size_t begin = buffer_.size();
                buffer_.push_back(a);
                buffer_.push_back(b);
                chains_.push_back({begin, begin + 2, key_of(a), key_of(b)});
            }
            return true;
        });
        l.edges = {};
        l.nodes = {};
    }

    std::vector<Line> lines_;
    Contour64 buffer_;
    std::vector<Chain> chains_;
};

// The engine sweeps along y and, at every distinct y of a vertex, walks all
// the edges its scanline crosses. Where a tile's pieces share fewer x than
// y values (long slanted spikes cut by the strip lines all end on the same
// two x), it is filled transposed: x and y swapped (each contour reversed,
// so it keeps its winding), and the result swapped back. Exact.
Contours64 fill_tile(Contours64& tile, const PositiveFill& fill) {
    std::vector<int64_t> xs, ys;
    for (const Contour64& c : tile)
        for (const Point64& v : c) xs.push_back(v.x), ys.push_back(v.y);
    const auto distinct = [](std::vector<int64_t>& v) {
        std::sort(v.begin(), v.end());
        return static_cast<size_t>(std::unique(v.begin(), v.end()) - v.begin());
    };
    if (distinct(xs) >= distinct(ys)) return fill(tile);
    const auto transpose = [](Contours64& cs) {
        for (Contour64& c : cs) {
            for (Point64& v : c) std::swap(v.x, v.y);
            std::reverse(c.begin(), c.end());
        }
    };
    transpose(tile);
    Contours64 out = fill(tile);
    transpose(out);
    return out;
}

size_t edge_count(const Contours64& cs) {
    size_t n = 0;
    for (const Contour64& c : cs) n += c.size();
    return n;
}

std::vector<int64_t> coordinates(const Contours64& cs, bool vertical) {
    std::vector<int64_t> v;
    v.reserve(edge_count(cs));
    for (const Contour64& c : cs)
        for (const Point64& p : c) v.push_back(pos(p, vertical));
    return v;
}

}  // namespace

__int128 twice_signed_area(const Contour64& c) {
    __int128 a = 0;
    const size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
        const Point64 p = c[i], q = c[i + 1 == n ? 0 : i + 1];
        a += __int128{p.x} * q.y - __int128{q.x} * p.y;
    }
    return a;
}

Contours64 tiled_positive_fill(Contours64 contours, const PositiveFill& fill, size_t tile_edges) {
    if (tile_edges == 0) tile_edges = 1;
    const size_t total = edge_count(contours);
    if (total <= tile_edges) return fill(contours);
    const Contours64 whole = contours;  // for the fallback

    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const Contour64& c : contours)
        for (const Point64& v : c) {
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
    // Roughly square tiles on a uniform input: total / tile_edges of them,
    // sqrt of that many strips, more on a wide input and fewer on a tall one.
    const double tiles_wanted = std::ceil(double(total) / double(tile_edges));
    const double aspect = double(std::max<int64_t>(x1 - x0, 1)) / double(std::max<int64_t>(y1 - y0, 1));
    const size_t strips =
        static_cast<size_t>(std::clamp(std::ceil(std::sqrt(tiles_wanted * aspect)), 1.0, tiles_wanted));
    const std::vector<int64_t> xs = quantile_lines(coordinates(contours, true), std::max<size_t>(strips, 2));
    std::vector<Contours64> strip_parts = cut(std::move(contours), xs, true);

    Glue glue;
    std::vector<int64_t> x_line(xs.size());
    for (size_t j = 0; j < xs.size(); ++j) x_line[j] = static_cast<int64_t>(glue.add_line(true, xs[j]));
    Contours64 out;
    for (size_t k = 0; k < strip_parts.size(); ++k) {
        Contours64& strip = strip_parts[k];
        if (strip.empty()) continue;
        Frame f;
        if (k > 0) f.at[0] = xs[k - 1], f.line[0] = x_line[k - 1];
        if (k < xs.size()) f.at[1] = xs[k], f.line[1] = x_line[k];
        const size_t edges = edge_count(strip);
        std::vector<int64_t> ys;
        if (edges > tile_edges) ys = quantile_lines(coordinates(strip, false), (edges + tile_edges - 1) / tile_edges);
        std::vector<int64_t> y_line(ys.size());
        for (size_t i = 0; i < ys.size(); ++i) y_line[i] = static_cast<int64_t>(glue.add_line(false, ys[i]));
        std::vector<Contours64> rows = cut(std::move(strip), ys, false);
        for (size_t t = 0; t < rows.size(); ++t) {
            if (rows[t].empty()) continue;
            Frame g = f;
            if (t > 0) g.at[2] = ys[t - 1], g.line[2] = y_line[t - 1];
            if (t < ys.size()) g.at[3] = ys[t], g.line[3] = y_line[t];
            for (Contour64& c : fill_tile(rows[t], fill)) glue.add(std::move(c), g, out);
            Contours64().swap(rows[t]);
        }
    }
    if (!glue.finish(out)) return fill(whole);
    return out;
}

}  // namespace qel::geo
