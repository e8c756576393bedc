#include "geo/tiled_union.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "geo/clipper_adapter.hpp"
#include "geo/edge_gluing.hpp"
#include "geo/predicates.hpp"

namespace qel::geo {
namespace {

using Contour = std::vector<Vertex>;
using Contours = std::vector<Contour>;
using Range = std::pair<int32_t, int32_t>;

int32_t pos(Vertex v, bool vertical) { return line_pos(v, vertical); }
int32_t run(Vertex v, bool vertical) { return line_run(v, vertical); }
Vertex point(int32_t at, int32_t along, bool vertical) { return line_point<Vertex>(at, along, vertical); }

Contours single_union(const Contours& contours, bool with_holes) {
    return with_holes ? clipper::overlay_int_signed(contours, {}, clipper::BoolOp::UnionSubject)
                      : clipper::overlay_int(contours, {}, clipper::BoolOp::UnionSubject);
}

// The tiles' unions and the fallback: every piece winds as the part of its
// contour it came from.
Contours unite_pieces(const Contours& pieces, bool with_holes) {
    return with_holes ? clipper::overlay_int_signed(pieces, {}, clipper::BoolOp::UnionSubject)
                      : clipper::overlay_int_wound(pieces, {}, clipper::BoolOp::UnionSubject);
}

// ------------------------------------------------------------------ lines

// The open range (lo - 1, hi + 1): no line may touch [lo, hi].
Range keep_clear(int32_t lo, int32_t hi) { return {lo == INT32_MIN ? lo : lo - 1, hi == INT32_MAX ? hi : hi + 1}; }

// Lines across `contours` (vertical: x = c) splitting them into about
// `parts` parts of equal edge counts: a line goes where the contours whose
// low ends lie before it hold the next share of the edges. A line keeps
// clear of
//  - every slanted edge (its whole range and one unit more): the boolean
//    engine rounds crossings of slanted edges to the grid, and a rounded
//    point may move by half a unit; cut at a line, a slanted edge would
//    also cross it off the grid. So slanted edges are never cut, their
//    crossings are rounded in a tile exactly as in one union, and never
//    onto a line;
//  - every hole contour (its whole range and one unit more): a hole cut at
//    a line would lie exactly on the pieces of its outer there, and the
//    boolean engine miscounts windings (and even orientations) on such
//    opposite coincident areas.
// A line that would fall inside such a range moves to the nearer end of it
// (or the far end, to stay after the previous line). Lines are increasing
// and strictly inside the contours' range.
std::vector<int32_t> choose_lines(const Contours& contours, bool vertical, bool with_holes, size_t parts) {
    struct Key {
        int32_t at;
        uint32_t edges;
    };
    std::vector<Key> keys;
    keys.reserve(contours.size());
    std::vector<Range> banned;  // open ranges
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    size_t total = 0;
    for (const Contour& c : contours) {
        if (c.empty()) continue;
        int32_t c0 = INT32_MAX, c1 = INT32_MIN;
        for (size_t i = 0, n = c.size(); i < n; ++i) {
            const Vertex a = c[i], b = c[i + 1 == n ? 0 : i + 1];
            const int32_t p = pos(a, vertical), q = pos(b, vertical);
            c0 = std::min(c0, p);
            c1 = std::max(c1, p);
            if (p != q && run(a, vertical) != run(b, vertical))
                banned.push_back(keep_clear(std::min(p, q), std::max(p, q)));
        }
        if (with_holes && twice_signed_area(c) < 0) banned.push_back(keep_clear(c0, c1));
        keys.push_back({c0, static_cast<uint32_t>(c.size())});
        total += c.size();
        lo = std::min(lo, c0);
        hi = std::max(hi, c1);
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.at < b.at; });
    std::sort(banned.begin(), banned.end());
    std::vector<Range> merged;  // disjoint open ranges
    for (const Range& r : banned) {
        if (!merged.empty() && r.first < merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }

    std::vector<int32_t> lines;
    size_t before = 0, k = 1;
    for (const Key& key : keys) {
        if (k >= parts) break;
        if (before >= k * total / parts) {
            int32_t at = key.at;
            auto it = std::lower_bound(merged.begin(), merged.end(), at,
                                       [](const Range& r, int32_t v) { return r.first < v; });
            if (it != merged.begin() && std::prev(it)->second > at) {
                const Range& r = *std::prev(it);
                const bool low_ok = lines.empty() || r.first > lines.back();
                at = (low_ok && int64_t{at} - r.first <= int64_t{r.second} - at) ? r.first : r.second;
            }
            if (at > lo && at < hi && (lines.empty() || at > lines.back())) lines.push_back(at);
            while (k < parts && before >= k * total / parts) ++k;
        }
        before += key.edges;
    }
    return lines;
}

// ------------------------------------------------------------------ cutting

// The part of `in` on the high (keep_high) or low side of the line, by
// Sutherland-Hodgman: where the contour leaves the half-plane and comes
// back, the piece runs along the line instead, so at every point off the
// line the piece winds as `in` does. False when a crossing is not a grid
// point.
bool clip_half(const Contour& in, int32_t at, bool vertical, bool keep_high, Contour& out) {
    out.clear();
    const size_t n = in.size();
    if (n == 0) return true;
    const auto inside = [&](Vertex v) { return keep_high ? pos(v, vertical) >= at : pos(v, vertical) <= at; };
    Vertex prev = in[n - 1];
    bool prev_in = inside(prev);
    for (size_t i = 0; i < n; ++i) {
        const Vertex cur = in[i];
        const bool cur_in = inside(cur);
        // A crossing that is not an end point lying on the line.
        if (cur_in != prev_in && pos(cur_in ? cur : prev, vertical) != at) {
            const int64_t d = int64_t{pos(cur, vertical)} - pos(prev, vertical);
            const int64_t r = int64_t{run(cur, vertical)} - run(prev, vertical);
            const __int128 num = __int128{int64_t{at} - pos(prev, vertical)} * r;
            if (num % d != 0) return false;
            const int64_t crossing = run(prev, vertical) + static_cast<int64_t>(num / d);
            out.push_back(point(at, static_cast<int32_t>(crossing), vertical));
        }
        if (cur_in) out.push_back(cur);
        prev = cur;
        prev_in = cur_in;
    }
    return true;
}

// Moves every contour into the parts between the lines it spans (part k
// lies between lines k - 1 and k), cut where it spans several. On a cut
// off the grid (the lines keep off those, so never), the contours not yet
// placed go to part 0 whole and the result is false.
bool cut_into(Contours& contours, const std::vector<int32_t>& lines, bool vertical, std::vector<Contours>& parts) {
    parts.assign(lines.size() + 1, Contours{});
    Contour low, both;
    Contours cut;
    for (size_t i = 0; i < contours.size(); ++i) {
        Contour& c = contours[i];
        if (c.empty()) continue;
        int32_t c0 = pos(c[0], vertical), c1 = c0;
        for (Vertex v : c) {
            c0 = std::min(c0, pos(v, vertical));
            c1 = std::max(c1, pos(v, vertical));
        }
        const size_t s0 = std::upper_bound(lines.begin(), lines.end(), c0) - lines.begin();
        const size_t s1 =
            std::max(s0, static_cast<size_t>(std::lower_bound(lines.begin(), lines.end(), c1) - lines.begin()));
        if (s0 == s1) {
            parts[s0].push_back(std::move(c));
            continue;
        }
        cut.assign(s1 - s0 + 1, Contour{});
        for (size_t k = s0; k <= s1; ++k) {
            const Contour* src = &c;
            bool ok = true;
            if (k > s0) {
                ok = clip_half(*src, lines[k - 1], vertical, true, low);
                src = &low;
            }
            if (ok && k < s1) {
                ok = clip_half(*src, lines[k], vertical, false, both);
                src = &both;
            }
            if (!ok) {
                for (size_t j = i; j < contours.size(); ++j) parts[0].push_back(std::move(contours[j]));
                return false;
            }
            cut[k - s0] = *src;
        }
        for (size_t k = s0; k <= s1; ++k)
            if (cut[k - s0].size() >= 3) parts[k].push_back(std::move(cut[k - s0]));
    }
    Contours().swap(contours);
    return true;
}

// ------------------------------------------------------------------ gluing

// Integer DBU vertices, exact. The lines keep one unit clear of slanted
// edges, so every point on a line is a true end point of a tile's result
// and no cut point needs dropping.
struct UnionGlue {
    using Point = Vertex;
    static uint64_t key(Vertex v) {
        return (uint64_t{static_cast<uint32_t>(v.x) ^ 0x80000000u} << 32) | (static_cast<uint32_t>(v.y) ^ 0x80000000u);
    }
    static __int128 cross(Vertex o, Vertex a, Vertex b) { return exact_cross(o, a, b); }
    static constexpr bool kDropCutPoints = false;
};
using Glue = TileGlue<UnionGlue>;
using Frame = Glue::Frame;

// Every piece, as one list.
void gather(std::vector<Contours>& from, Contours& into) {
    for (Contours& p : from)
        for (Contour& c : p) into.push_back(std::move(c));
    from.clear();
}

Contours unite_in_tiles(Contours&& contours, bool with_holes, size_t total, size_t tile_edges) {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const Contour& c : contours)
        for (const Vertex& v : c) {
            x0 = std::min<int64_t>(x0, v.x), x1 = std::max<int64_t>(x1, v.x);
            y0 = std::min<int64_t>(y0, v.y), y1 = std::max<int64_t>(y1, v.y);
        }
    const size_t strips = tile_strip_count(total, tile_edges, x1 - x0, y1 - y0);
    const std::vector<int32_t> xs = choose_lines(contours, true, with_holes, std::max<size_t>(strips, 2));
    std::vector<Contours> strip_parts;
    if (!cut_into(contours, xs, true, strip_parts)) {
        Contours all;
        gather(strip_parts, all);
        return unite_pieces(all, with_holes);
    }

    Glue glue;
    const std::vector<int64_t> x_line = glue.add_lines(true, xs);
    // Every tile's pieces, with its frame.
    std::vector<Contours> tiles;
    std::vector<Frame> frames;
    for (size_t k = 0; k < strip_parts.size(); ++k) {
        Contours& strip = strip_parts[k];
        if (strip.empty()) continue;
        const Frame f = Glue::slab_frame(Frame{}, true, xs, x_line, k);
        size_t edges = 0;
        for (const Contour& c : strip) edges += c.size();
        std::vector<int32_t> ys;
        if (edges > tile_edges) ys = choose_lines(strip, false, with_holes, (edges + tile_edges - 1) / tile_edges);
        if (ys.empty()) {
            tiles.push_back(std::move(strip));
            frames.push_back(f);
            continue;
        }
        std::vector<Contours> rows;
        if (!cut_into(strip, ys, false, rows)) {
            Contours all;
            gather(tiles, all);
            gather(rows, all);
            for (size_t j = k + 1; j < strip_parts.size(); ++j)
                for (Contour& c : strip_parts[j]) all.push_back(std::move(c));
            return unite_pieces(all, with_holes);
        }
        const std::vector<int64_t> y_line = glue.add_lines(false, ys);
        for (size_t t = 0; t < rows.size(); ++t) {
            if (rows[t].empty()) continue;
            tiles.push_back(std::move(rows[t]));
            frames.push_back(Glue::slab_frame(f, false, ys, y_line, t));
        }
    }
    strip_parts.clear();

    Contours out;
    for (size_t i = 0; i < tiles.size(); ++i)
        for (Contour& c : unite_pieces(tiles[i], with_holes)) glue.add(std::move(c), frames[i], out);
    if (!glue.finish(out)) {
        Contours all;
        gather(tiles, all);
        return unite_pieces(all, with_holes);
    }
    return out;
}

}  // namespace

std::vector<std::vector<Vertex>> tiled_union(std::vector<std::vector<Vertex>> contours, bool with_holes,
                                             size_t tile_edges) {
    size_t total = 0;
    for (const Contour& c : contours) total += c.size();
    if (tile_edges == 0) tile_edges = 1;
    if (total <= tile_edges) return single_union(contours, with_holes);
    return unite_in_tiles(std::move(contours), with_holes, total, tile_edges);
}

}  // namespace qel::geo
