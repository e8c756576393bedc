#include "geo/monotone_triangulation.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>

#include "geo/contour_clean.hpp"
#include "geo/predicates.hpp"

namespace qel::geo {
namespace {

using i128 = __int128;

// Sweep order: higher first, then further left (a horizontal edge counts as
// going down to the right).
bool above(Vertex a, Vertex b) { return a.y > b.y || (a.y == b.y && a.x < b.x); }

}  // namespace

// Monotone partition by a plane sweep (Lee and Preparata; the helper scheme
// of de Berg et al.), then each monotone piece triangulated in linear time
// with a stack. The status holds, at each sweep position, the edges that
// have the inside on their right, ordered left to right; all comparisons
// are exact orientation tests in 128 bits.
bool triangulate_monotone(std::span<const Vertex> input, std::vector<Triangle>& out) {
    std::vector<Vertex> p = without_collinear(input);
    const size_t n = p.size();
    if (n < 3) return false;
    const i128 area = twice_signed_area(p);
    if (area == 0) return false;
    if (area < 0) std::reverse(p.begin(), p.end());
    const auto nx = [n](size_t i) { return i + 1 == n ? 0 : i + 1; };
    const auto pv = [n](size_t i) { return i == 0 ? n - 1 : i - 1; };

    enum class Kind : uint8_t { Start, Split, End, Merge, RegularLeft, RegularRight };
    std::vector<Kind> kind(n);
    for (size_t i = 0; i < n; ++i) {
        const Vertex u = p[pv(i)], v = p[i], w = p[nx(i)];
        const bool convex = exact_cross(u, v, w) > 0;
        if (above(v, u) && above(v, w))
            kind[i] = convex ? Kind::Start : Kind::Split;
        else if (above(u, v) && above(w, v))
            kind[i] = convex ? Kind::End : Kind::Merge;
        else
            kind[i] = above(u, v) ? Kind::RegularRight : Kind::RegularLeft;  // inside to the right / left
    }
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return above(p[a], p[b]); });

    // Edge i runs from vertex i to vertex i + 1; its upper end is the one
    // earlier in sweep order. A probe (id n + v) stands for the point v.
    const auto upper = [&](size_t e) { return above(p[e], p[nx(e)]) ? p[e] : p[nx(e)]; };
    const auto lower = [&](size_t e) { return above(p[e], p[nx(e)]) ? p[nx(e)] : p[e]; };
    // Whether edge e passes strictly left of point q (both active there).
    const auto point_of = [&](size_t id) { return id >= n ? p[id - n] : upper(id); };
    // a < b when a lies left of b. The status only ever compares a new edge
    // (or a probe) with edges already in it, so the one that starts later
    // is judged against the other where it starts.
    const std::function<bool(size_t, size_t)> less = [&](size_t a, size_t b) {
        if (a == b) return false;
        const bool b_newer = b >= n || (a < n && above(upper(a), upper(b)));
        if (b_newer) return exact_cross(upper(a), lower(a), point_of(b)) > 0;
        return exact_cross(upper(b), lower(b), point_of(a)) < 0;
    };
    struct Less {
        const std::function<bool(size_t, size_t)>* f;
        bool operator()(size_t a, size_t b) const { return (*f)(a, b); }
    };
    std::set<size_t, Less> status(Less{&less});
    std::vector<std::set<size_t, Less>::iterator> where(n, status.end());
    std::vector<uint32_t> helper(n, 0);
    std::vector<std::pair<uint32_t, uint32_t>> diagonals;
    bool ok = true;

    const auto insert_edge = [&](size_t e, uint32_t h) {
        auto [it, fresh] = status.insert(e);
        if (!fresh) ok = false;
        where[e] = it;
        helper[e] = h;
    };
    const auto erase_edge = [&](size_t e) {
        if (where[e] == status.end()) {
            ok = false;
            return;
        }
        status.erase(where[e]);
        where[e] = status.end();
    };
    const auto left_edge = [&](uint32_t v) -> size_t {
        auto it = status.lower_bound(n + v);
        if (it == status.begin()) {
            ok = false;
            return n;
        }
        return *std::prev(it);
    };
    const auto fix_up = [&](size_t e, uint32_t v) {
        if (e < n && kind[helper[e]] == Kind::Merge) diagonals.emplace_back(v, helper[e]);
    };

    for (uint32_t v : order) {
        if (!ok) break;
        const size_t prev_edge = pv(v);
        switch (kind[v]) {
            case Kind::Start: insert_edge(v, v); break;
            case Kind::End:
                fix_up(prev_edge, v);
                erase_edge(prev_edge);
                break;
            case Kind::Split: {
                const size_t e = left_edge(v);
                if (e >= n) break;
                diagonals.emplace_back(v, helper[e]);
                helper[e] = v;
                insert_edge(v, v);
                break;
            }
            case Kind::Merge: {
                fix_up(prev_edge, v);
                erase_edge(prev_edge);
                const size_t e = left_edge(v);
                if (e >= n) break;
                fix_up(e, v);
                helper[e] = v;
                break;
            }
            case Kind::RegularRight:
                fix_up(prev_edge, v);
                erase_edge(prev_edge);
                insert_edge(v, v);
                break;
            case Kind::RegularLeft: {
                const size_t e = left_edge(v);
                if (e >= n) break;
                fix_up(e, v);
                helper[e] = v;
                break;
            }
        }
    }
    if (!ok) return false;

    // Faces of the polygon cut by the diagonals: every half-edge with the
    // inside on its left, the next one at each vertex being the first
    // clockwise from the way back.
    // A diagonal between neighbours is a polygon edge already; repeats go.
    for (auto& d : diagonals)
        if (d.first > d.second) std::swap(d.first, d.second);
    std::sort(diagonals.begin(), diagonals.end());
    diagonals.erase(std::unique(diagonals.begin(), diagonals.end()), diagonals.end());
    std::erase_if(diagonals, [&](const std::pair<uint32_t, uint32_t>& d) {
        return d.first == d.second || nx(d.first) == d.second || nx(d.second) == d.first;
    });
    std::vector<std::vector<uint32_t>> extra(n);  // diagonal ends per vertex
    for (auto [a, b] : diagonals) {
        extra[a].push_back(b);
        extra[b].push_back(a);
    }
    // Outgoing neighbours of a vertex with diagonals, counter-clockwise by
    // angle (exact: half-plane, then cross product).
    const auto half = [](int64_t dx, int64_t dy) { return dy > 0 || (dy == 0 && dx > 0) ? 0 : 1; };
    std::vector<std::vector<uint32_t>> around(n);
    for (size_t v = 0; v < n; ++v) {
        if (extra[v].empty()) continue;
        std::vector<uint32_t>& ring = around[v];
        ring = extra[v];
        ring.push_back(static_cast<uint32_t>(nx(v)));
        ring.push_back(static_cast<uint32_t>(pv(v)));
        const Vertex c = p[v];
        std::sort(ring.begin(), ring.end(), [&](uint32_t a, uint32_t b) {
            const int64_t ax = int64_t{p[a].x} - c.x, ay = int64_t{p[a].y} - c.y;
            const int64_t bx = int64_t{p[b].x} - c.x, by = int64_t{p[b].y} - c.y;
            const int ha = half(ax, ay), hb = half(bx, by);
            if (ha != hb) return ha < hb;
            return i128{ax} * by - i128{ay} * bx > 0;
        });
    }
    const auto next_of = [&](uint32_t from, uint32_t at) -> uint32_t {
        if (around[at].empty()) return static_cast<uint32_t>(nx(at));
        const auto& ring = around[at];
        const size_t k = static_cast<size_t>(std::find(ring.begin(), ring.end(), from) - ring.begin());
        if (k == ring.size()) return UINT32_MAX;
        return ring[(k + ring.size() - 1) % ring.size()];
    };
    // Used half-edges: polygon edges by their start, diagonals by (a, b).
    std::vector<char> edge_used(n, 0);
    std::set<std::pair<uint32_t, uint32_t>> diag_used;
    const auto take = [&](uint32_t a, uint32_t b) {
        if (b == nx(a)) {
            if (edge_used[a]) return false;
            edge_used[a] = 1;
            return true;
        }
        return diag_used.insert({a, b}).second;
    };

    std::vector<Triangle> tris;
    tris.reserve(n);
    std::vector<uint32_t> face;
    i128 total = 0;
    const auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
        const i128 t = exact_cross(p[a], p[b], p[c]);
        if (t == 0) return;
        if (t > 0)
            tris.push_back({p[a], p[b], p[c]});
        else
            tris.push_back({p[a], p[c], p[b]});
        total += t > 0 ? t : -t;
    };
    const auto triangulate_face = [&]() -> bool {
        const size_t m = face.size();
        if (m < 3) return false;
        size_t top = 0, bottom = 0;
        for (size_t i = 1; i < m; ++i) {
            if (above(p[face[i]], p[face[top]])) top = i;
            if (above(p[face[bottom]], p[face[i]])) bottom = i;
        }
        // Left chain: forward from the top; right chain: backward.
        std::vector<uint32_t> sorted;
        std::vector<char> on_left;
        sorted.reserve(m);
        on_left.reserve(m);
        size_t l = top, r = top;
        sorted.push_back(face[top]);
        on_left.push_back(1);
        while (sorted.size() < m) {
            const size_t ln = (l + 1) % m, rn = (r + m - 1) % m;
            const bool left_done = l == bottom, right_done = r == bottom;
            if (left_done && right_done) return false;
            const bool take_left = !left_done && (right_done || above(p[face[ln]], p[face[rn]]) ||
                                                  (rn == bottom && ln != bottom));
            if (take_left) {
                l = ln;
                sorted.push_back(face[l]);
                on_left.push_back(l == bottom ? 2 : 1);
            } else {
                r = rn;
                sorted.push_back(face[r]);
                on_left.push_back(r == bottom ? 2 : 0);
            }
        }
        // Monotone: both chains must descend.
        for (size_t i = 1; i < m; ++i)
            if (!above(p[sorted[i - 1]], p[sorted[i]])) return false;
        std::vector<size_t> stack{0, 1};
        for (size_t j = 2; j + 1 < m; ++j) {
            const bool side = on_left[j] == 1;
            const size_t top_k = stack.back();
            const bool top_side = on_left[top_k] == 1;
            if (side != top_side) {
                for (size_t k = stack.size() - 1; k > 0; --k) emit(sorted[j], sorted[stack[k]], sorted[stack[k - 1]]);
                stack = {j - 1, j};
            } else {
                size_t last = stack.back();
                stack.pop_back();
                while (!stack.empty()) {
                    const Vertex a = p[sorted[stack.back()]], b = p[sorted[last]], c = p[sorted[j]];
                    // Left chain runs top to bottom in counter-clockwise
                    // order, the right chain bottom to top.
                    const i128 turn = side ? exact_cross(a, b, c) : exact_cross(c, b, a);
                    if (turn <= 0) break;
                    emit(sorted[stack.back()], sorted[last], sorted[j]);
                    last = stack.back();
                    stack.pop_back();
                }
                stack.push_back(last);
                stack.push_back(j);
            }
        }
        for (size_t k = stack.size() - 1; k > 0; --k) emit(sorted[m - 1], sorted[stack[k]], sorted[stack[k - 1]]);
        return true;
    };

    const auto walk = [&](uint32_t a, uint32_t b) -> bool {
        if (!take(a, b)) return true;  // already walked
        face.clear();
        face.push_back(a);
        uint32_t from = a, at = b;
        for (size_t guard = 0; at != a; ++guard) {
            if (guard > n + 2 * diagonals.size()) return false;
            face.push_back(at);
            const uint32_t to = next_of(from, at);
            if (to == UINT32_MAX || !take(at, to)) return false;
            from = at;
            at = to;
        }
        return triangulate_face();
    };
    for (uint32_t v = 0; v < n; ++v)
        if (!walk(v, static_cast<uint32_t>(nx(v)))) return false;
    for (auto [a, b] : diagonals) {
        if (!walk(a, b) || !walk(b, a)) return false;
    }
    if (total != area && total != -area) return false;
    out = std::move(tris);
    return true;
}

}  // namespace qel::geo
