#include "geo/touching_clusters.hpp"

#include <algorithm>
#include <utility>

#include "geo/predicates.hpp"
#include "util/disjoint_sets.hpp"
#include "util/interruption.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

namespace {

// Joins every two taken entries whose closed boxes touch, by a sweep along
// x over a segment tree on the entries' y coordinates.
//
// Why not the pairs: on dense overlap (thousands of shapes over one spot)
// the touching pairs grow as n^2, while the components need only n joins.
// The sweep inserts the boxes by their left edge; an inserted box stays
// active while the sweep is at or before its right edge (so boxes that only
// share a vertical edge meet). A box's y range is stored at its canonical
// nodes, and a node keeps only one (member, latest right edge) for what is
// stored at it: everything stored at one node covers the node's whole
// range, so two of them active at once touch and are joined on insertion.
// Each node also remembers whether all active entries of its subtree are
// in one component ("uniform", with one member as representative): a box
// that covers a uniform subtree joins its representative once instead of
// visiting it. Only insertions break uniformity (joins merge, entries
// expire), each along one path, and a visit restores it, so a box costs
// O(log n) amortized.
class TouchSweep {
public:
    TouchSweep(std::vector<int32_t> ys, util::DisjointSets& sets) : ys_(std::move(ys)), sets_(sets) {
        size_t size = 1;
        while (size < ys_.size()) size *= 2;
        nodes_.resize(2 * size);
        leaves_ = size;
    }

    void insert(uint32_t id, int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
        x_ = x0;
        id_ = id;
        expiry_ = x1;
        lo_ = static_cast<size_t>(std::lower_bound(ys_.begin(), ys_.end(), y0) - ys_.begin());
        hi_ = static_cast<size_t>(std::lower_bound(ys_.begin(), ys_.end(), y1) - ys_.begin());
        insert_at(1, 0, leaves_ - 1);
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Node {
        int64_t own_expiry = INT64_MIN;  // latest right edge stored here
        int64_t sub_expiry = INT64_MIN;  // latest right edge in the subtree
        uint32_t own = kNone;            // a member stored here
        uint32_t rep = kNone;            // the subtree's component, when uniform
        bool uniform = true;
    };

    bool own_active(const Node& n) const { return n.own_expiry >= x_; }
    bool sub_active(const Node& n) const { return n.sub_expiry >= x_; }

    // Joins the new box with every active entry of the subtree (which the
    // box covers); afterwards the subtree is uniform with the box.
    void join_all(size_t k) {
        Node& n = nodes_[k];
        if (!sub_active(n)) return;
        if (n.uniform) {
            if (n.rep != kNone) sets_.join(id_, n.rep);
        } else {
            if (own_active(n)) sets_.join(id_, n.own);
            join_all(2 * k);
            join_all(2 * k + 1);
        }
        n.uniform = true;
        n.rep = id_;
    }

    void insert_at(size_t k, size_t l, size_t r) {
        if (r < lo_ || hi_ < l) return;
        Node& n = nodes_[k];
        if (own_active(n)) sets_.join(id_, n.own);
        if (lo_ <= l && r <= hi_) {
            join_all(k);
            n.own = id_;
            n.own_expiry = std::max<int64_t>(own_active(n) ? n.own_expiry : INT64_MIN, expiry_);
            n.sub_expiry = std::max<int64_t>(n.sub_expiry, expiry_);
            n.uniform = true;
            n.rep = id_;
            return;
        }
        const size_t m = (l + r) / 2;
        insert_at(2 * k, l, m);
        insert_at(2 * k + 1, m + 1, r);
        const Node& a = nodes_[2 * k];
        const Node& b = nodes_[2 * k + 1];
        n.sub_expiry = std::max({n.own_expiry, a.sub_expiry, b.sub_expiry});
        // Uniform when every active part is uniform and all are one component.
        uint32_t root = kNone;
        bool uniform = true;
        const auto part = [&](bool active, bool part_uniform, uint32_t member) {
            if (!active || !uniform) return;
            if (!part_uniform) {
                uniform = false;
                return;
            }
            if (member == kNone) return;
            const uint32_t r = sets_.find(member);
            if (root == kNone) root = r;
            else if (root != r) uniform = false;
        };
        part(own_active(n), true, n.own);
        part(sub_active(a), a.uniform, a.rep);
        part(sub_active(b), b.uniform, b.rep);
        n.uniform = uniform;
        n.rep = uniform ? root : kNone;
    }

    std::vector<int32_t> ys_;
    util::DisjointSets& sets_;
    std::vector<Node> nodes_;
    size_t leaves_ = 1;
    int64_t x_ = 0, expiry_ = 0;
    uint32_t id_ = 0;
    size_t lo_ = 0, hi_ = 0;
};

void join_by_sweep(std::span<const AABB> boxes, std::span<const uint32_t> ids, util::DisjointSets& sets) {
    std::vector<int32_t> ys;
    ys.reserve(2 * ids.size());
    for (uint32_t i : ids) {
        ys.push_back(boxes[i].min.y);
        ys.push_back(boxes[i].max.y);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<uint32_t> order(ids.begin(), ids.end());
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return boxes[a].min.x < boxes[b].min.x || (boxes[a].min.x == boxes[b].min.x && a < b); });
    TouchSweep sweep(std::move(ys), sets);
    util::InterruptPoint point(64);
    for (uint32_t i : order) {
        point.step();
        const AABB& b = boxes[i];
        sweep.insert(i, b.min.y, b.max.y, b.min.x, b.max.x);
    }
}

// The same joins through the box index, pair by pair: the quicker way
// while the touching pairs are few (sparse layouts: a couple per box).
// Gives up, returning false, once more than `budget` pairs have come up;
// the joins made so far stay (they are all true contacts). With no budget
// it is also what boxes turned inside out (a rectangle given by its other
// two corners) go through: their contact is what the index's closed-box
// test says.
bool join_by_index(std::span<const AABB> boxes, std::span<const uint32_t> ids, util::DisjointSets& sets,
                   size_t budget) {
    util::SpatialIndex index;
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(ids.size());
    for (uint32_t i : ids) entries.push_back({index_box(boxes[i]), i});
    index.insert_many(entries);
    // Each touching pair is met from both ends; joining from the lower one
    // is enough.
    util::InterruptPoint point(64);
    size_t pairs = 0;
    for (const util::SpatialIndex::Entry& e : entries) {
        point.step();
        index.query(e.box, [&](uint32_t j) {
            ++pairs;
            if (j > e.id) sets.join(e.id, j);
        });
        if (pairs > budget) return false;
    }
    return true;
}

// The same joins by testing every pair: for a handful of entries (the
// strips of one probed edge, a small island) building an index costs more
// than the few tests it saves. The pair test is the index's closed-box test.
void join_all_pairs(std::span<const AABB> boxes, std::span<const uint32_t> ids, util::DisjointSets& sets) {
    for (size_t a = 0; a < ids.size(); ++a) {
        const util::IndexBox box = index_box(boxes[ids[a]]);
        for (size_t b = a + 1; b < ids.size(); ++b)
            if (box.overlaps(index_box(boxes[ids[b]]))) sets.join(ids[a], ids[b]);
    }
}

// Up to this many entries the pairs are tested one by one.
constexpr size_t kAllPairsUpTo = 16;

// The joins through a uniform grid of square cells about twice the mean box
// side: each box is listed in every cell it covers, the list sorted by
// cell, and the boxes sharing a cell tested pair by pair. Two closed boxes
// that touch share a point, and so the cell of that point. On a sparse
// layout a box covers a few cells and meets a few others in them: a sort
// of a few entries per box, where the index answers a tree query per box
// (and misses the cache on every level at a million boxes).
//
// Gives up, returning false, on what the grid is bad at: a box covering
// more than a few cells along an axis (long bars, one huge box) or a cell
// shared by many boxes (dense overlap). The joins made by then stay (all
// true contacts).
bool join_by_grid(std::span<const AABB> boxes, std::span<const uint32_t> ids, util::DisjointSets& sets) {
    constexpr int64_t kSpanCells = 4;  // cells a box may cover along an axis
    constexpr size_t kCellLoad = 64;   // boxes a cell may hold
    double sides = 0.0;
    for (uint32_t i : ids)
        sides += double(std::max(int64_t(boxes[i].max.x) - boxes[i].min.x, int64_t(boxes[i].max.y) - boxes[i].min.y));
    const int64_t cell = std::max<int64_t>(16, static_cast<int64_t>(2.0 * sides / double(ids.size())) + 1);
    const auto cell_of = [cell](int64_t v) { return v >= 0 ? v / cell : -((-v + cell - 1) / cell); };
    std::vector<std::pair<uint64_t, uint32_t>> listed;
    listed.reserve(2 * ids.size());
    for (uint32_t i : ids) {
        const AABB& b = boxes[i];
        const int64_t x0 = cell_of(b.min.x), x1 = cell_of(b.max.x), y0 = cell_of(b.min.y), y1 = cell_of(b.max.y);
        if (x1 - x0 >= kSpanCells || y1 - y0 >= kSpanCells) return false;
        for (int64_t cx = x0; cx <= x1; ++cx)
            for (int64_t cy = y0; cy <= y1; ++cy)
                listed.push_back({(uint64_t(uint32_t(int32_t(cx))) << 32) | uint32_t(int32_t(cy)), i});
    }
    std::sort(listed.begin(), listed.end());
    util::InterruptPoint point(1024);
    for (size_t a = 0; a < listed.size();) {
        size_t end = a + 1;
        while (end < listed.size() && listed[end].first == listed[a].first) ++end;
        if (end - a > kCellLoad) return false;
        for (size_t p = a; p < end; ++p) {
            point.step();
            const util::IndexBox box = index_box(boxes[listed[p].second]);
            for (size_t q = p + 1; q < end; ++q)
                if (box.overlaps(index_box(boxes[listed[q].second]))) sets.join(listed[p].second, listed[q].second);
        }
        a = end;
    }
    return true;
}

}  // namespace

Clusters clusters_of(std::span<const AABB> boxes, std::span<const char> take, bool sweep_only) {
    const uint32_t n = static_cast<uint32_t>(boxes.size());
    std::vector<uint32_t> ids;
    ids.reserve(n);
    bool proper = true;
    for (uint32_t i = 0; i < n; ++i) {
        if (!take[i]) continue;
        ids.push_back(i);
        proper = proper && boxes[i].min.x <= boxes[i].max.x && boxes[i].min.y <= boxes[i].max.y;
    }
    util::DisjointSets sets(n);
    // A handful pair by pair; then the grid, while boxes are small and
    // spread; then the index's pairs; on dense overlap (more than a few
    // dozen contacts a box on average) the sweep takes over.
    if (!proper) join_by_index(boxes, ids, sets, SIZE_MAX);
    else if (sweep_only) join_by_sweep(boxes, ids, sets);
    else if (ids.size() <= kAllPairsUpTo) join_all_pairs(boxes, ids, sets);
    else if (!join_by_grid(boxes, ids, sets) && !join_by_index(boxes, ids, sets, 32 * ids.size() + 4096))
        join_by_sweep(boxes, ids, sets);
    // Clusters numbered by first entry, then a counting sort of the entries
    // by cluster (stable, so each cluster stays ascending).
    std::vector<uint32_t> slot(n, UINT32_MAX), cluster_of(ids.size());
    uint32_t count = 0;
    Clusters out;
    for (size_t k = 0; k < ids.size(); ++k) {
        const uint32_t r = sets.find(ids[k]);
        if (slot[r] == UINT32_MAX) {
            slot[r] = count++;
            out.starts_.push_back(0);
        }
        cluster_of[k] = slot[r];
        ++out.starts_[slot[r] + 1];
    }
    for (uint32_t c = 0; c < count; ++c) out.starts_[c + 1] += out.starts_[c];
    out.members_.resize(ids.size());
    std::vector<uint32_t> fill(out.starts_.begin(), out.starts_.end() - 1);
    for (size_t k = 0; k < ids.size(); ++k) out.members_[fill[cluster_of[k]]++] = ids[k];
    return out;
}

Clusters touching_clusters(std::span<const AABB> boxes, std::span<const char> take) {
    return clusters_of(boxes, take, false);
}

Clusters touching_clusters_swept(std::span<const AABB> boxes, std::span<const char> take) {
    return clusters_of(boxes, take, true);
}

Clusters touching_clusters(std::span<const AABB> boxes) {
    const std::vector<char> all(boxes.size(), 1);
    return touching_clusters(boxes, all);
}

}  // namespace qel::geo
