#include "drc/checks/foundry_gaps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include "util/interruption.hpp"
#include "util/saturate.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc::checks {

using geo::PolygonF64;
using geo::PolygonWithHolesF64;
using geo::Vector2;

namespace {

struct Edge {
    Vector2 a, b;  // material on the left
    uint32_t island;
    uint32_t ring;  // unique per outline
};

std::vector<Edge> outline_edges(std::span<const PolygonWithHolesF64> islands, uint32_t& ring_counter) {
    std::vector<Edge> out;
    const auto push = [&](const std::vector<Vector2>& ring, bool ccw, uint32_t island) {
        const size_t n = ring.size();
        double area2 = 0.0;
        for (size_t i = 0; i < n; ++i) area2 += ring[i].cross(ring[(i + 1) % n]);
        if (area2 == 0.0) return;
        // The ring as wound the wanted way round, read in place.
        const bool reversed = (area2 > 0) != ccw;
        const auto at = [&](size_t i) -> const Vector2& { return ring[reversed ? n - 1 - i : i]; };
        const uint32_t r = ring_counter++;
        for (size_t i = 0; i < n; ++i) {
            const Vector2 p = at(i), q = at((i + 1) % n);
            if ((q - p).length_squared() > 1e-18) out.push_back({p, q, island, r});
        }
    };
    size_t count = 0;
    for (const PolygonWithHolesF64& r : islands) {
        count += r.outer.vertices().size();
        for (const PolygonF64& h : r.holes) count += h.vertices().size();
    }
    out.reserve(count);
    for (uint32_t k = 0; k < islands.size(); ++k) {
        push(islands[k].outer.vertices(), true, k);
        for (const PolygonF64& h : islands[k].holes) push(h.vertices(), false, k);
    }
    return out;
}

// Floor and ceiling to 32 bits without a library call (the boxes of every
// edge are taken); out of range (or NaN) goes the saturating way.
int32_t floor_i32(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0)) return util::floor_to_i32(v);
    const int64_t t = static_cast<int64_t>(v);
    return static_cast<int32_t>(double(t) > v ? t - 1 : t);
}
int32_t ceil_i32(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0)) return util::ceil_to_i32(v);
    const int64_t t = static_cast<int64_t>(v);
    return static_cast<int32_t>(double(t) < v ? t + 1 : t);
}

util::IndexBox box_of(const Edge& e, double grow) {
    return {floor_i32(std::fmin(e.a.x, e.b.x) - grow), floor_i32(std::fmin(e.a.y, e.b.y) - grow),
            ceil_i32(std::fmax(e.a.x, e.b.x) + grow), ceil_i32(std::fmax(e.a.y, e.b.y) + grow)};
}

std::vector<util::IndexBox> boxes_of(const std::vector<Edge>& edges) {
    std::vector<util::IndexBox> out;
    out.reserve(edges.size());
    for (const Edge& e : edges) out.push_back(box_of(e, 0.0));
    return out;
}

util::SpatialIndex index_of(const std::vector<util::IndexBox>& boxes) {
    util::SpatialIndex index;
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(boxes.size());
    for (uint32_t i = 0; i < boxes.size(); ++i) entries.push_back({boxes[i], i});
    index.insert_many(entries);
    return index;
}

// Axis-parallel edges of one direction, for box queries: a grid of cells
// about as long as a typical edge (at most about one for two edges), each
// edge in the cells of its row (by its fixed coordinate) that its run
// spans. A query reads the few cells its box spans, each found by index,
// and reports each edge once (in the first column it shares with the box).
// Building is a counting sort: linear in the edges.
class AxisEdgeGrid {
public:
    struct Item {
        int32_t fixed_lo, fixed_hi;  // the box across the run (at most 1 apart)
        int32_t run_lo, run_hi;      // the box along the run
        uint32_t id;
    };

    AxisEdgeGrid() = default;
    explicit AxisEdgeGrid(const std::vector<Item>& items) {
        if (items.empty()) return;
        int64_t r0 = INT64_MAX, r1 = INT64_MIN, f0 = INT64_MAX, f1 = INT64_MIN, total = 0;
        for (const Item& it : items) {
            r0 = std::min<int64_t>(r0, it.run_lo), r1 = std::max<int64_t>(r1, it.run_hi);
            f0 = std::min<int64_t>(f0, it.fixed_lo), f1 = std::max<int64_t>(f1, it.fixed_hi);
            total += int64_t(it.run_hi) - it.run_lo;
        }
        run0_ = r0, fixed0_ = f0;
        const int64_t n = int64_t(items.size());
        // Cells as long as an average edge, grown until there are at most
        // about one for two edges (a few edges far apart need few cells).
        int64_t side = std::max<int64_t>(1, total / n);
        const auto cells = [&](int64_t d) { return (double((r1 - r0) / d) + 1) * (double((f1 - f0) / d) + 1); };
        while (cells(side) > 0.5 * double(n) + 16) side *= 2;
        side_ = side;
        cols_ = (r1 - r0) / side + 1;
        rows_ = (f1 - f0) / side + 1;
        start_.assign(size_t(cols_ * rows_) + 1, 0);
        for (const Item& it : items)
            for (int64_t c = col(it.run_lo); c <= col(it.run_hi); ++c) ++start_[cell(row(it.fixed_lo), c) + 1];
        for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
        entries_.resize(start_.back());
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        for (const Item& it : items)
            for (int64_t c = col(it.run_lo); c <= col(it.run_hi); ++c) entries_[fill[cell(row(it.fixed_lo), c)]++] = it;
    }

    // Every edge whose box meets [run_lo, run_hi] x [fixed_lo, fixed_hi].
    template <class F>
    void query(int32_t run_lo, int32_t run_hi, int32_t fixed_lo, int32_t fixed_hi, F&& f) const {
        if (entries_.empty() || run_hi < run_lo || fixed_hi < fixed_lo) return;
        // An edge sits in the row of its fixed_lo, at most 1 below fixed_hi.
        const int64_t c0 = std::max<int64_t>(0, col(run_lo)), c1 = std::min(cols_ - 1, col(run_hi));
        const int64_t w0 = std::max<int64_t>(0, row(int64_t(fixed_lo) - 1)), w1 = std::min(rows_ - 1, row(fixed_hi));
        for (int64_t w = w0; w <= w1; ++w)
            for (int64_t c = c0; c <= c1; ++c) {
                const size_t k = cell(w, c);
                for (uint32_t e = start_[k]; e < start_[k + 1]; ++e) {
                    const Item& it = entries_[e];
                    if (it.fixed_hi < fixed_lo || it.fixed_lo > fixed_hi || it.run_hi < run_lo || it.run_lo > run_hi)
                        continue;
                    // Once only: in the first column the edge and the box share.
                    if (c != std::max(c0, col(it.run_lo))) continue;
                    f(it.id);
                }
            }
    }

private:
    // Floor division: coordinates below the origin fall in negative cells.
    static int64_t floor_div(int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
    int64_t col(int64_t v) const { return floor_div(v - run0_, side_); }
    int64_t row(int64_t v) const { return floor_div(v - fixed0_, side_); }
    size_t cell(int64_t w, int64_t c) const { return size_t(w * cols_ + c); }

    int64_t run0_ = 0, fixed0_ = 0, side_ = 1, cols_ = 0, rows_ = 0;
    std::vector<uint32_t> start_;
    std::vector<Item> entries_;
};

// The edges of a side in one index per direction: right, left, up, down
// and oblique. Two facing edges run opposite ways, so an axis-parallel edge
// faces only the opposite axis-parallel direction and oblique edges, and
// perpendicular or parallel edges near it are never visited.
class DirectedIndex {
public:
    DirectedIndex() = default;
    DirectedIndex(const std::vector<Edge>& edges, const std::vector<util::IndexBox>& boxes) {
        std::vector<AxisEdgeGrid::Item> axis[4];
        std::vector<util::SpatialIndex::Entry> oblique;
        size_t count[5] = {};
        for (const Edge& e : edges) ++count[class_of(e)];
        for (int c = 0; c < 4; ++c) axis[c].reserve(count[c]);
        oblique.reserve(count[kOblique]);
        for (uint32_t i = 0; i < edges.size(); ++i) {
            const util::IndexBox& b = boxes[i];
            const int c = class_of(edges[i]);
            if (c == kOblique) oblique.push_back({b, i});
            else if (c < 2) axis[c].push_back({b.min_y, b.max_y, b.min_x, b.max_x, i});
            else axis[c].push_back({b.min_x, b.max_x, b.min_y, b.max_y, i});
        }
        for (int c = 0; c < 4; ++c) axis_[c] = AxisEdgeGrid(axis[c]);
        if (!oblique.empty()) oblique_.insert_many(oblique);
        has_oblique_ = !oblique.empty();
    }

    // Every edge whose box meets q (the closed boxes touch or overlap).
    template <class F>
    void query_all(const util::IndexBox& q, F&& f) const {
        for (int c = 0; c < 4; ++c) query_class(c, q, f);
        if (has_oblique_) oblique_.query(q, f);
    }

    // The edges whose boxes meet q and whose direction can face e's.
    template <class F>
    void query_facing(const Edge& e, const util::IndexBox& q, F&& f) const {
        const int c = class_of(e);
        if (c == kOblique) return query_all(q, f);
        query_class(c ^ 1, q, f);
        if (has_oblique_) oblique_.query(q, f);
    }

    // Within one side, each facing pair is asked from one of its edges only:
    // right-going edges ask the left-going ones, up-going the down-going
    // ones, oblique edges every direction (the reach is symmetric: each
    // edge of a pair within reach of the other finds it). Nothing for the
    // edges the others ask for.
    template <class F>
    void query_facing_once(const Edge& e, const util::IndexBox& q, F&& f) const {
        const int c = class_of(e);
        if (c == kOblique) return query_all(q, f);
        if (c == 0 || c == 2) query_class(c + 1, q, f);
    }

    static constexpr int kOblique = 4;
    static int class_of(const Edge& e) {
        const Vector2 d = e.b - e.a;
        if (d.y == 0) return d.x > 0 ? 0 : 1;
        if (d.x == 0) return d.y > 0 ? 2 : 3;
        return kOblique;
    }

private:
    template <class F>
    void query_class(int c, const util::IndexBox& q, F&& f) const {
        if (c < 2) axis_[c].query(q.min_x, q.max_x, q.min_y, q.max_y, f);
        else axis_[c].query(q.min_y, q.max_y, q.min_x, q.max_x, f);
    }
    AxisEdgeGrid axis_[4];
    util::SpatialIndex oblique_;
    bool has_oblique_ = false;
};

Vector2 nearest_on(Vector2 p, Vector2 a, Vector2 b) {
    const Vector2 d = b - a;
    const double l2 = d.length_squared();
    if (l2 <= 0) return a;
    const double t = std::clamp((p - a).dot(d) / l2, 0.0, 1.0);
    return a + d * t;
}

double orient(Vector2 a, Vector2 b, Vector2 c) { return (b - a).cross(c - a); }

// The nearest points of two segments.
double segment_distance(Vector2 p0, Vector2 p1, Vector2 q0, Vector2 q1, Vector2& from, Vector2& to) {
    const double d1 = orient(p0, p1, q0), d2 = orient(p0, p1, q1), d3 = orient(q0, q1, p0), d4 = orient(q0, q1, p1);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        const double t = d3 / (d3 - d4);
        from = to = p0 + (p1 - p0) * t;
        return 0.0;
    }
    double best = std::numeric_limits<double>::infinity();
    const auto consider = [&](Vector2 f, Vector2 t) {
        const double d = (t - f).length();
        if (d < best) best = d, from = f, to = t;
    };
    consider(p0, nearest_on(p0, q0, q1));
    consider(p1, nearest_on(p1, q0, q1));
    consider(nearest_on(q0, p0, p1), q0);
    consider(nearest_on(q1, p0, p1), q1);
    return best;
}

// The part of segment p0 -> p1 on the empty side (right, closed) of edge e,
// or on its material side (left) when `material`; false when nothing of it
// is.
bool clip_to_side(const Edge& e, Vector2& p0, Vector2& p1, bool material) {
    const Vector2 d = e.b - e.a;
    const Vector2 n = material ? Vector2{d.y, -d.x} : Vector2{-d.y, d.x};  // away from the side kept
    const double s0 = n.dot(p0 - e.a), s1 = n.dot(p1 - e.a);
    const double tol = 1e-9 * d.length();
    if (s0 > tol && s1 > tol) return false;
    if (s0 > tol) p0 = p0 + (p1 - p0) * (s0 / (s0 - s1));
    else if (s1 > tol) p1 = p0 + (p1 - p0) * (s0 / (s0 - s1));
    return true;
}

// The part of p0 -> p1 whose projection on q0 -> q1 lies within `reach` of
// it: the marker of a facing pair.
void within_reach(Vector2& p0, Vector2& p1, Vector2 q0, Vector2 q1, double reach) {
    const Vector2 d = q1 - q0;
    const double len = d.length();
    if (len <= 0) return;
    const Vector2 u = d * (1.0 / len);
    const double s0 = (p0 - q0).dot(u), s1 = (p1 - q0).dot(u);
    if (std::fabs(s1 - s0) < 1e-12) return;
    const auto at = [&](double s) { return p0 + (p1 - p0) * ((s - s0) / (s1 - s0)); };
    const double lo = -reach, hi = len + reach;
    const Vector2 a = s0 < lo ? at(lo) : s0 > hi ? at(hi) : p0;
    const Vector2 b = s1 < lo ? at(lo) : s1 > hi ? at(hi) : p1;
    p0 = a, p1 = b;
}

}  // namespace

std::vector<Gap> facing_gaps(std::span<const PolygonWithHolesF64> a, std::span<const PolygonWithHolesF64> b, bool same,
                             double limit, const std::function<bool(uint32_t, uint32_t)>& keep, GapSide side) {
    std::vector<Gap> pairs;
    if (!(limit > 0)) return pairs;
    const bool material = side == GapSide::Material;
    uint32_t rings = 0;
    const std::vector<Edge> ea = outline_edges(a, rings);
    const std::vector<Edge> eb_own = same ? std::vector<Edge>{} : outline_edges(b, rings);
    const std::vector<Edge>& eb = same ? ea : eb_own;
    // Each edge's box, computed once: the loops below test them often.
    const std::vector<util::IndexBox> boxes_a = boxes_of(ea);
    const std::vector<util::IndexBox> boxes_b_own = same ? std::vector<util::IndexBox>{} : boxes_of(eb);
    const std::vector<util::IndexBox>& boxes_b = same ? boxes_a : boxes_b_own;
    const DirectedIndex index(eb, boxes_b);
    const DirectedIndex index_a = same ? DirectedIndex() : DirectedIndex(ea, boxes_a);
    // Whether a point off the facing pair lies in material: read from the
    // outline nearest to it (the point is within half the limit of an
    // edge of the pair, so the outlines near it decide): in the material
    // when on the material side of that edge, or at a shared corner, of
    // both edges there (a convex corner) or of either (a concave one).
    // `only`: the edges of one island of side a alone.
    // The edges near the point are read in list order (side a first), so
    // that ties between equally near edges fall the same way every time.
    std::vector<uint64_t> near_ids;
    std::vector<const Edge*> near;
    const auto in_material = [&](Vector2 p, double reach, std::optional<uint32_t> only) {
        near_ids.clear();
        near.clear();
        const util::IndexBox q{util::floor_to_i32(p.x - reach), util::floor_to_i32(p.y - reach),
                               util::ceil_to_i32(p.x + reach), util::ceil_to_i32(p.y + reach)};
        const auto take = [&](uint64_t list, uint32_t k) {
            const Edge& e = (list == 0 ? ea : eb)[k];
            if (!only || e.island == *only) near_ids.push_back((list << 32) | k);
        };
        if (same) {
            index.query_all(q, [&](uint32_t k) { take(0, k); });
        } else {
            index_a.query_all(q, [&](uint32_t k) { take(0, k); });
            if (!only) index.query_all(q, [&](uint32_t k) { take(1, k); });
        }
        std::sort(near_ids.begin(), near_ids.end());
        for (uint64_t id : near_ids) near.push_back(&((id >> 32) == 0 ? ea : eb)[uint32_t(id)]);
        double best = std::numeric_limits<double>::infinity();
        Vector2 at;
        for (const Edge* e : near) {
            const Vector2 c = nearest_on(p, e->a, e->b);
            const double d = (p - c).length_squared();
            if (d < best) best = d, at = c;
        }
        if (near.empty() || best <= 0.0) return !near.empty();  // on an outline: not clear
        const auto left = [&](const Edge* e) { return (e->b - e->a).cross(p - e->a) > 0; };
        const Edge *in = nullptr, *out = nullptr, *mid = nullptr;
        // Several features may be equally near (two corners at the same
        // distance); any one of them decides, since material lies on one
        // side of the outline only. The corner taken is the first nearest
        // point found, and an edge that reaches its nearest point at
        // another corner is no part of it.
        for (const Edge* e : near) {
            const Vector2 c = nearest_on(p, e->a, e->b);
            if ((p - c).length_squared() > best) continue;
            if (c == e->b || c == e->a) {
                if (c != at) continue;
                (c == e->b ? in : out) = e;
            } else {
                mid = e;
            }
        }
        if (mid) return left(mid);
        if (in && out) return (in->b - in->a).cross(out->b - out->a) > 0 ? left(in) && left(out) : left(in) || left(out);
        return left(in ? in : out);
    };
    // The search box of e1: its reach on the measured side (for an
    // axis-parallel e1 only that half; a facing edge lies, in part, there).
    const int32_t grow = util::ceil_to_i32(limit);
    const auto reach_of = [&](uint32_t i) {
        const Edge& e1 = ea[i];
        const util::IndexBox b = boxes_a[i];
        const auto add = [](int32_t v, int64_t by) {
            return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX));
        };
        util::IndexBox q{add(b.min_x, -grow), add(b.min_y, -grow), add(b.max_x, grow), add(b.max_y, grow)};
        const Vector2 d = e1.b - e1.a;
        const Vector2 side_dir = material ? Vector2{-d.y, d.x} : Vector2{d.y, -d.x};
        if (d.y == 0 && side_dir.y > 0) q.min_y = util::floor_to_i32(e1.a.y);
        if (d.y == 0 && side_dir.y < 0) q.max_y = util::ceil_to_i32(e1.a.y);
        if (d.x == 0 && side_dir.x > 0) q.min_x = util::floor_to_i32(e1.a.x);
        if (d.x == 0 && side_dir.x < 0) q.max_x = util::ceil_to_i32(e1.a.x);
        return q;
    };
    // Each edge asks only the directions that can face it (an axis-parallel
    // edge: the opposite direction and the oblique edges), over the
    // measured half of its reach. The candidate pairs are then taken in
    // edge order, (i, j) with i of side a (within one side i < j), whatever
    // order they were found in.
    std::vector<uint64_t> candidates;
    {
        util::InterruptPoint point(256);
        for (uint32_t i = 0; i < ea.size(); ++i) {
            point.step();
            const util::IndexBox q = reach_of(i);
            if (!same) {
                index.query_facing(ea[i], q, [&](uint32_t j) { candidates.push_back((uint64_t(i) << 32) | j); });
                continue;
            }
            const bool oblique = DirectedIndex::class_of(ea[i]) == DirectedIndex::kOblique;
            index.query_facing_once(ea[i], q, [&](uint32_t j) {
                if (j == i) return;
                // Two oblique edges each ask for the other: keep one.
                if (oblique && DirectedIndex::class_of(ea[j]) == DirectedIndex::kOblique && j < i) return;
                candidates.push_back((uint64_t(std::min(i, j)) << 32) | std::max(i, j));
            });
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    }
    util::InterruptPoint point(64);
    for (const uint64_t pair : candidates) {
        point.step();
        const uint32_t i = uint32_t(pair >> 32), j = uint32_t(pair);
        const Edge& e1 = ea[i];
        const Edge& e2 = eb[j];
        const Vector2 d1 = e1.b - e1.a, d2 = e2.b - e2.a;
        if (!(d1.dot(d2) < 0)) continue;  // not facing
        // Edges of one outline meeting at a corner are the outline itself.
        if (same && e1.ring == e2.ring && (e1.b == e2.a || e2.b == e1.a)) continue;
        if (!keep(e1.island, e2.island)) continue;
        Vector2 p0 = e1.a, p1 = e1.b, q0 = e2.a, q1 = e2.b;
        if (!clip_to_side(e1, q0, q1, material) || !clip_to_side(e2, p0, p1, material)) continue;
        Gap g;
        g.distance = segment_distance(p0, p1, q0, q1, g.from, g.to);
        if (!(g.distance < limit)) continue;
        // Touching material is one material; and a pair whose line
        // crosses the wrong thing is shielded (or is no gap at all).
        if (!(g.distance > 1e-9)) continue;
        const Vector2 mid = (g.from + g.to) * 0.5;
        const double reach = 0.5 * g.distance + 1.0;
        if (material ? !in_material(mid, reach, e1.island) : in_material(mid, reach, std::nullopt)) continue;
        g.island_a = e1.island;
        g.island_b = e2.island;
        within_reach(p0, p1, q0, q1, limit);
        within_reach(q0, q1, e1.a, e1.b, limit);
        g.min_x = std::fmin(std::fmin(p0.x, p1.x), std::fmin(q0.x, q1.x));
        g.min_y = std::fmin(std::fmin(p0.y, p1.y), std::fmin(q0.y, q1.y));
        g.max_x = std::fmax(std::fmax(p0.x, p1.x), std::fmax(q0.x, q1.x));
        g.max_y = std::fmax(std::fmax(p0.y, p1.y), std::fmax(q0.y, q1.y));
        pairs.push_back(g);
    }
    // One gap per place: pairs of one island pair whose markers touch.
    std::vector<uint32_t> parent(pairs.size());
    std::iota(parent.begin(), parent.end(), 0u);
    const auto find = [&](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    {
        util::SpatialIndex index2;
        std::vector<util::SpatialIndex::Entry> entries;
        const auto box = [](const Gap& g) {
            return util::IndexBox{util::floor_to_i32(g.min_x), util::floor_to_i32(g.min_y), util::ceil_to_i32(g.max_x),
                                  util::ceil_to_i32(g.max_y)};
        };
        for (uint32_t k = 0; k < pairs.size(); ++k) entries.push_back({box(pairs[k]), k});
        index2.insert_many(entries);
        util::InterruptPoint point(64);
        for (uint32_t k = 0; k < pairs.size(); ++k) {
            point.step();
            const Gap& g = pairs[k];
            index2.query(box(g), [&](uint32_t m) {
                const Gap& h = pairs[m];
                const bool same_pair = (g.island_a == h.island_a && g.island_b == h.island_b) ||
                                       (same && g.island_a == h.island_b && g.island_b == h.island_a);
                if (!same_pair) return;
                if (h.min_x > g.max_x || h.max_x < g.min_x || h.min_y > g.max_y || h.max_y < g.min_y) return;
                const uint32_t x = find(k), y = find(m);
                if (x != y) parent[std::max(x, y)] = std::min(x, y);
            });
        }
    }
    std::vector<Gap> out;
    std::vector<uint32_t> slot(pairs.size(), UINT32_MAX);
    for (uint32_t k = 0; k < pairs.size(); ++k) {
        const uint32_t r = find(k);
        if (slot[r] == UINT32_MAX) {
            slot[r] = static_cast<uint32_t>(out.size());
            out.push_back(pairs[k]);
            continue;
        }
        Gap& g = out[slot[r]];
        const Gap& h = pairs[k];
        g.min_x = std::fmin(g.min_x, h.min_x);
        g.min_y = std::fmin(g.min_y, h.min_y);
        g.max_x = std::fmax(g.max_x, h.max_x);
        g.max_y = std::fmax(g.max_y, h.max_y);
        if (h.distance < g.distance) g.distance = h.distance, g.from = h.from, g.to = h.to;
    }
    return out;
}

double outline_distance(const PolygonWithHolesF64& a, std::span<const PolygonWithHolesF64> b, double limit,
                        Vector2* from, Vector2* to) {
    uint32_t rings = 0;
    const std::vector<Edge> ea = outline_edges(std::span(&a, 1), rings);
    const std::vector<Edge> eb = outline_edges(b, rings);
    const util::SpatialIndex index = index_of(boxes_of(eb));
    double best = std::numeric_limits<double>::infinity();
    for (const Edge& e1 : ea)
        index.query(box_of(e1, limit), [&](uint32_t j) {
            Vector2 f, t;
            const double d = segment_distance(e1.a, e1.b, eb[j].a, eb[j].b, f, t);
            if (d < best) {
                best = d;
                if (from) *from = f;
                if (to) *to = t;
            }
        });
    return best;
}

}  // namespace qel::drc::checks
