#include "legalize/tile_union.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <unordered_map>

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


struct PointHash {
    size_t operator()(const Vector2& p) const noexcept {
        const uint64_t h = bits(p.x) * 0x9e3779b97f4a7c15ull ^ (bits(p.y) + 0x7f4a7c159e3779b9ull);
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

struct PointEq {
    bool operator()(const Vector2& a, const Vector2& b) const { return a.x == b.x && a.y == b.y; }
};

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
    // 2. Per line, the runs where the net count is not zero are outline.
    for (size_t i = 0; i < events.size();) {
        const LineKey key = events[i].line;
        int count = 0;
        double start = 0;
        while (i < events.size() && events[i].line == key) {
            const double t = events[i].t;
            int next = count;
            for (; i < events.size() && events[i].line == key && events[i].t == t; ++i) next += events[i].delta;
            if (next < -1 || next > 1) return std::nullopt;  // overlapping tiles
            if (next != count) {
                if (count != 0) {
                    const Vector2 p = point_at(key, start), q = point_at(key, t);
                    outline.push_back(count > 0 ? Segment{p, q} : Segment{q, p});
                }
                start = t;
                count = next;
            }
        }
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
        std::vector<Vector2> sorted = contour;
        std::sort(sorted.begin(), sorted.end(), [](Vector2 a, Vector2 b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
        if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
            emit_loop(std::move(contour), out);  // passes no vertex twice
            continue;
        }
        std::unordered_map<Vector2, size_t, PointHash, PointEq> on_stack;
        std::vector<Vector2> stack;
        for (const Vector2& q : contour) {
            const auto seen = on_stack.find(q);
            if (seen == on_stack.end()) {
                on_stack.emplace(q, stack.size());
                stack.push_back(q);
                continue;
            }
            const size_t from = seen->second;
            emit_loop(std::vector<Vector2>(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end()), out);
            for (size_t i = from + 1; i < stack.size(); ++i) on_stack.erase(stack[i]);
            stack.resize(from + 1);
        }
        emit_loop(std::move(stack), out);
    }
    return out;
}

}  // namespace qel::legalize
