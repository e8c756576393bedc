#include "legalize/tile_union.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>

#include "geo/edge_gluing.hpp"

namespace qel::legalize {
namespace {

using geo::PolygonF64;
using geo::Vector2;

struct Segment {
    Vector2 a, b;
};

// The line an edge lies on, for the four directions that tiles share.
struct LineKey {
    int kind;  // 0 horizontal, 1 vertical, 2 slope +1, 3 slope -1
    double offset;
    friend bool operator==(const LineKey&, const LineKey&) = default;
};

uint64_t bits(double v) {
    if (v == 0) v = 0;  // -0 and +0 are one point
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}


// A point's identity: its coordinates' bit patterns (equal keys, equal
// points).
std::pair<uint64_t, uint64_t> point_key(const Vector2& p) { return {bits(p.x), bits(p.y)}; }

// Parameter along the line: x, except on verticals, where it is y.
double param(const LineKey& k, Vector2 p) { return k.kind == 1 ? p.y : p.x; }
Vector2 point_at(const LineKey& k, double t) {
    switch (k.kind) {
        case 0: return {t, k.offset};
        case 1: return {k.offset, t};
        case 2: return {t, t + k.offset};
        default: return {t, k.offset - t};
    }
}

std::optional<LineKey> line_of(Vector2 a, Vector2 b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dy == 0) return LineKey{0, a.y};
    if (dx == 0) return LineKey{1, a.x};
    if (dx == dy && b.y - b.x == a.y - a.x) return LineKey{2, a.y - a.x};
    if (dx == -dy && b.y + b.x == a.y + a.x) return LineKey{3, a.y + a.x};
    return std::nullopt;
}


// Angle of a direction, for choosing among the edges leaving a vertex.
double angle_of(Vector2 d) { return std::atan2(d.y, d.x); }

// Appends the loop without its collinear vertices (when 3 or more remain).
void emit_loop(std::vector<Vector2> loop, std::vector<PolygonF64>& out) {
    std::vector<Vector2> clean;
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
        const Vector2 p = loop[(i + n - 1) % n], q = loop[i], r = loop[(i + 1) % n];
        if ((q - p).cross(r - q) != 0 || (q - p).dot(r - q) < 0) clean.push_back(q);
    }
    if (clean.size() >= 3) out.emplace_back(std::move(clean), geo::PolygonKind::Unclassified);
}

}  // namespace

std::optional<std::vector<PolygonF64>> unite_disjoint_tiles(std::span<const PolygonF64> tiles) {
    // 1. Directed edges, counter-clockwise per tile, as events on their
    // lines (sorted flat records rather than a map of lists).
    struct LineEvent {
        LineKey line;
        double t;
        int delta;  // net direction count along the line: +1 forward, -1 backward
    };
    std::vector<LineEvent> events;
    std::vector<Segment> outline;
    for (const PolygonF64& tile : tiles) {
        const auto& v = tile.vertices();
        const bool ccw = tile.signed_area() >= 0;
        for (size_t i = 0; i < v.size(); ++i) {
            Vector2 a = v[i], b = v[(i + 1) % v.size()];
            if (!ccw) std::swap(a, b);
            if (a == b) continue;
            const auto key = line_of(a, b);
            if (!key) {
                outline.push_back({a, b});
                continue;
            }
            const double ta = param(*key, a), tb = param(*key, b);
            const int dir = tb > ta ? 1 : -1;
            events.push_back({*key, std::min(ta, tb), dir});
            events.push_back({*key, std::max(ta, tb), -dir});
        }
    }
    std::sort(events.begin(), events.end(), [](const LineEvent& x, const LineEvent& y) {
        return std::tie(x.line.kind, x.line.offset, x.t) < std::tie(y.line.kind, y.line.offset, y.t);
    });
    // 2. Per line, the runs where the net count is not zero are outline,
    // one segment per run of equal count.
    for (size_t i = 0; i < events.size();) {
        const LineKey key = events[i].line;
        size_t j = i;
        while (j < events.size() && events[j].line == key) ++j;
        int run = 0;
        double run_start = 0, run_end = 0;
        const auto flush = [&] {
            if (run == 0) return;
            const Vector2 p = point_at(key, run_start), q = point_at(key, run_end);
            outline.push_back(run > 0 ? Segment{p, q} : Segment{q, p});
        };
        const bool disjoint = geo::for_each_net_stretch(
            std::span<const LineEvent>(events).subspan(i, j - i), [&](double t0, double t1, int count) {
                if (count < -1 || count > 1) return false;  // overlapping tiles
                if (count == run && t0 == run_end) {
                    run_end = t1;
                    return true;
                }
                flush();
                run = count, run_start = t0, run_end = t1;
                return true;
            });
        if (!disjoint) return std::nullopt;
        flush();
        i = j;
    }
    // 3. Link the outline into contours. At a vertex with several edges
    // leaving, take the one turning furthest left from where we came.
    std::vector<uint32_t> by_start(outline.size());
    for (uint32_t i = 0; i < outline.size(); ++i) by_start[i] = i;
    const auto start_less = [&](uint32_t x, uint32_t y) {
        return std::tie(outline[x].a.x, outline[x].a.y) < std::tie(outline[y].a.x, outline[y].a.y);
    };
    std::sort(by_start.begin(), by_start.end(), start_less);
    const auto successor = [&](uint32_t cur) -> uint32_t {
        const Segment& s = outline[cur];
        auto it = std::lower_bound(by_start.begin(), by_start.end(), s.b, [&](uint32_t x, const Vector2& p) {
            return std::tie(outline[x].a.x, outline[x].a.y) < std::tie(p.x, p.y);
        });
        const double back = angle_of(s.a - s.b);
        uint32_t best = UINT32_MAX;  // none leaving: an open outline, not a tiling
        double best_turn = 0;
        for (; it != by_start.end() && outline[*it].a == s.b; ++it) {
            const uint32_t cand = *it;
            // Clockwise angle from the way back to the candidate.
            double turn = back - angle_of(outline[cand].b - outline[cand].a);
            while (turn <= 0) turn += 2 * M_PI;
            while (turn > 2 * M_PI) turn -= 2 * M_PI;
            if (best == UINT32_MAX || turn < best_turn) best = cand, best_turn = turn;
        }
        return best;
    };
    std::vector<bool> used(outline.size(), false);
    std::vector<PolygonF64> out;
    for (uint32_t first = 0; first < outline.size(); ++first) {
        if (used[first]) continue;
        std::vector<Vector2> contour;
        for (uint32_t cur = first;;) {
            used[cur] = true;
            contour.push_back(outline[cur].a);
            const uint32_t next = successor(cur);
            if (next == first) break;
            if (next == UINT32_MAX || used[next]) return std::nullopt;
            cur = next;
        }
        // A contour that passes a vertex twice (outlines touching there) is
        // split into simple loops, as the boolean engine's strictly simple
        // output is: each repeat closes the loop since its first visit.
        geo::split_at_repeats(std::move(contour), point_key,
                              [&out](std::vector<Vector2>&& loop) { emit_loop(std::move(loop), out); });
    }
    return out;
}

}  // namespace qel::legalize
