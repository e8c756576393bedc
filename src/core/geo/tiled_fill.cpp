#include "geo/tiled_fill.hpp"

#include <algorithm>
#include <utility>

#include "geo/edge_gluing.hpp"

namespace qel::geo {
namespace {

int64_t pos(Point64 v, bool vertical) { return line_pos(v, vertical); }
int64_t run(Point64 v, bool vertical) { return line_run(v, vertical); }
Point64 point(int64_t at, int64_t along, bool vertical) { return line_point<Point64>(at, along, vertical); }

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

// The engine's scaled 64-bit grid. Slanted edges are cut with their
// crossings rounded to the grid, so a cut point may lie half a unit off its
// edge: the glue drops such points where they are within a unit of the
// chord of their neighbours.
struct FillGlue {
    using Point = Point64;
    static std::pair<uint64_t, uint64_t> key(Point64 v) {
        return {static_cast<uint64_t>(v.x), static_cast<uint64_t>(v.y)};
    }
    static __int128 cross(Point64 a, Point64 b, Point64 c) {
        return __int128{b.x - a.x} * (c.y - a.y) - __int128{b.y - a.y} * (c.x - a.x);
    }
    static constexpr bool kDropCutPoints = true;
};
using Glue = TileGlue<FillGlue>;
using Frame = Glue::Frame;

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
    const size_t strips = tile_strip_count(total, tile_edges, x1 - x0, y1 - y0);
    const std::vector<int64_t> xs = quantile_lines(coordinates(contours, true), std::max<size_t>(strips, 2));
    std::vector<Contours64> strip_parts = cut(std::move(contours), xs, true);

    Glue glue;
    const std::vector<int64_t> x_line = glue.add_lines(true, xs);
    Contours64 out;
    for (size_t k = 0; k < strip_parts.size(); ++k) {
        Contours64& strip = strip_parts[k];
        if (strip.empty()) continue;
        const Frame f = Glue::slab_frame(Frame{}, true, xs, x_line, k);
        const size_t edges = edge_count(strip);
        std::vector<int64_t> ys;
        if (edges > tile_edges) ys = quantile_lines(coordinates(strip, false), (edges + tile_edges - 1) / tile_edges);
        const std::vector<int64_t> y_line = glue.add_lines(false, ys);
        std::vector<Contours64> rows = cut(std::move(strip), ys, false);
        for (size_t t = 0; t < rows.size(); ++t) {
            if (rows[t].empty()) continue;
            const Frame g = Glue::slab_frame(f, false, ys, y_line, t);
            for (Contour64& c : fill_tile(rows[t], fill)) glue.add(std::move(c), g, out);
            Contours64().swap(rows[t]);
        }
    }
    if (!glue.finish(out)) return fill(whole);
    return out;
}

}  // namespace qel::geo
