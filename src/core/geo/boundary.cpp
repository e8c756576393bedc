#include "geo/boundary.hpp"

#include <algorithm>
#include <functional>
#include <queue>
#include <set>

#include "geo/boolean.hpp"
#include "geo/offset.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

// The index behind compaction. Slot ids are positions in shapes_: a
// swap-removal relabels the moved shape. Boxes with min > max on an axis
// (a rectangle given with its corners swapped, an empty polygon) live in a
// second index that is always searched in full, because the strip queries
// below assume proper boxes.
class BoundaryIndex {
public:
    util::SpatialIndex regular;
    util::SpatialIndex odd;

    static util::IndexBox to_index(const AABB& b) { return {b.min.x, b.min.y, b.max.x, b.max.y}; }

    void insert(uint32_t pos, const AABB& box) {
        const util::IndexBox b = to_index(box);
        (b.is_proper() ? regular : odd).insert(pos, b);
    }
    void remove(uint32_t pos) {
        regular.remove(pos);
        odd.remove(pos);
    }
    void relabel(uint32_t from, uint32_t to) {
        regular.relabel(from, to);
        odd.relabel(from, to);
    }
    // Every stored position whose box touches q.
    void query(const AABB& q, std::vector<uint32_t>& out) const {
        const util::IndexBox b = to_index(q);
        const auto add = [&](uint32_t id) { out.push_back(id); };
        regular.query(b, add);
        odd.query(b, add);
    }
    // Every stored position whose box touches grown but not old, for proper
    // boxes old inside grown: the strips of grown outside old.
    void query_growth(const AABB& old, const AABB& grown, std::vector<uint32_t>& out) const {
        const auto add = [&](uint32_t id) { out.push_back(id); };
        odd.query(to_index(grown), add);
        if (!to_index(old).is_proper()) {
            regular.query(to_index(grown), add);
            return;
        }
        // Left and right strips span the full height; top and bottom strips
        // span old's width only, so no box is found twice... except through
        // a corner, which the caller tolerates by claiming each id once.
        if (grown.min.x < old.min.x) regular.query({grown.min.x, grown.min.y, old.min.x - 1, grown.max.y}, add);
        if (grown.max.x > old.max.x) regular.query({old.max.x + 1, grown.min.y, grown.max.x, grown.max.y}, add);
        if (grown.min.y < old.min.y) regular.query({old.min.x, grown.min.y, old.max.x, old.min.y - 1}, add);
        if (grown.max.y > old.max.y) regular.query({old.min.x, old.max.y + 1, old.max.x, grown.max.y}, add);
    }
};

Boundary::Boundary() = default;
Boundary::~Boundary() = default;
Boundary::Boundary(Boundary&&) noexcept = default;
Boundary& Boundary::operator=(Boundary&&) noexcept = default;

Boundary::Boundary(const Boundary& other)
    : shapes_(other.shapes_),
      aabb_(other.aabb_),
      clean_(other.clean_),
      index_(other.index_ ? std::make_unique<BoundaryIndex>(*other.index_) : nullptr),
      pending_(other.pending_) {}

Boundary& Boundary::operator=(const Boundary& other) {
    if (this != &other) *this = Boundary(other);
    return *this;
}

Boundary Boundary::from_shapes(std::vector<Shape> shapes) {
    Boundary b;
    b.shapes_ = std::move(shapes);
    b.recompute_box();
    return b;
}

void Boundary::push(Shape shape) {
    settle();  // a requested compaction covers the shapes present when it was asked for
    aabb_ = AABB::unite(aabb_, shape.aabb());
    shapes_.push_back(std::move(shape));
}

void Boundary::merge(const Boundary& other) {
    settle();
    const std::vector<Shape>& theirs = other.shapes();
    shapes_.reserve(shapes_.size() + theirs.size());
    for (const Shape& s : theirs) shapes_.push_back(s);
    aabb_ = AABB::unite(aabb_, other.aabb());
    compact();
}

size_t Boundary::memory_bytes() const {
    settle();
    size_t b = sizeof(Boundary) + shapes_.capacity() * sizeof(Shape);
    for (const Shape& s : shapes_) {
        if (const Polygon* p = s.polygon()) b += p->vertices().capacity() * sizeof(Vertex);
        if (const Path* p = s.path()) b += p->vertices().capacity() * sizeof(Vertex);
    }
    if (index_) b += sizeof(BoundaryIndex) + index_->regular.memory_bytes() + index_->odd.memory_bytes();
    return b;
}

void Boundary::recompute_box() {
    aabb_ = AABB::empty();
    for (const Shape& s : shapes_) aabb_ = AABB::unite(aabb_, s.aabb());
}

namespace {

// Every non-path shape replaced by what grow(shape, out) pushes for it
// (paths are kept as they are), then compacted.
template <class Grow>
Boundary expand_each(const std::vector<Shape>& shapes, Grow&& grow) {
    Boundary out;
    for (const Shape& s : shapes) {
        if (s.is_path())
            out.push(s);
        else
            grow(s, out);
    }
    out.compact();
    return out;
}

}  // namespace

Boundary Boundary::expand(int32_t amount) const {
    if (amount == 0) return *this;
    return expand_each(shapes(), [amount](const Shape& s, Boundary& out) {
        for (Shape& g : s.offset(amount)) out.push(std::move(g));
    });
}

Boundary Boundary::expand_round(int32_t amount, double step) const {
    if (amount == 0) return *this;
    return expand_each(shapes(), [amount, step](const Shape& s, Boundary& out) {
        const PolygonF64 f =
            s.is_rectangle() ? PolygonF64::from_rectangle(*s.rectangle()) : PolygonF64::from_polygon(*s.polygon());
        for (const PolygonF64& g : offset_round_f64(f, static_cast<double>(amount), step)) {
            std::optional<Polygon> p = to_enclosing_polygon(g);
            if (p && p->vertices().size() >= 3) out.push(Shape(std::move(*p)));
        }
    });
}

void Boundary::run_pending() {
    pending_ = false;
    compact();
}

void Boundary::compact() {
    pending_ = false;
    if (clean_ > shapes_.size()) clean_ = shapes_.size();
    if (shapes_.size() - clean_ == 0) return;  // nothing new since the last compaction
    compact_indexed();
}

// The sequential procedure of compact() scans the shapes in order and, after
// each cluster, starts again at the cluster's smallest removed slot h. We
// reproduce it without the rescans:
//  - a slot p is an "event" when its shape touches an earlier non-path
//    shape; the procedure acts only at events, in increasing slot order;
//  - slots below the frontier F have been examined; those that were not
//    events stay non-events unless a shape moved into a lower slot (by a
//    swap-removal) touches them. So after each cluster only the moved
//    shapes and the examined shapes they touch are queued for another look
//    (a min-heap); everything from F on is examined in order as before.
//  - the earliest earlier touching shape, and the cluster growth, come from
//    index queries. The cluster box only grows, so the shapes touching it
//    are claimed (taken out of the index) as soon as it reaches them and
//    kept in an ordered set C; a growth pass then walks C in slot order,
//    which is exactly the order of the sequential scan.
void Boundary::compact_indexed() {
    if (!index_) index_ = std::make_unique<BoundaryIndex>();
    BoundaryIndex& ix = *index_;
    {
        std::vector<util::SpatialIndex::Entry> fresh_regular;
        for (size_t p = clean_; p < shapes_.size(); ++p) {
            if (shapes_[p].is_path()) continue;
            const util::IndexBox b = BoundaryIndex::to_index(shapes_[p].aabb());
            if (b.is_proper())
                fresh_regular.push_back({b, static_cast<uint32_t>(p)});
            else
                ix.odd.insert(static_cast<uint32_t>(p), b);
        }
        ix.regular.insert_many(fresh_regular);
    }

    size_t frontier = clean_;
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> queued;
    std::vector<Shape> set_aside;
    bool box_may_shrink = false;
    std::vector<uint32_t> found;
    std::set<uint32_t> claimed;  // C: present, claimed shapes in slot order
    std::vector<size_t> moved_into;

    const auto swap_remove = [&](size_t j) -> Shape {
        const size_t last = shapes_.size() - 1;
        ix.remove(static_cast<uint32_t>(j));
        Shape s = std::move(shapes_[j]);
        if (j != last) {
            shapes_[j] = std::move(shapes_[last]);
            ix.relabel(static_cast<uint32_t>(last), static_cast<uint32_t>(j));
            if (claimed.erase(static_cast<uint32_t>(last)) > 0) claimed.insert(static_cast<uint32_t>(j));
            moved_into.push_back(j);
        }
        shapes_.pop_back();
        return s;
    };
    const auto claim_found = [&]() {
        for (uint32_t id : found) {
            if (!ix.regular.contains(id) && !ix.odd.contains(id)) continue;  // found twice
            ix.remove(id);
            claimed.insert(id);
        }
        found.clear();
    };

    for (;;) {
        while (!queued.empty() && queued.top() >= frontier) queued.pop();
        size_t p;
        if (!queued.empty()) {
            p = queued.top();
            queued.pop();
        } else if (frontier < shapes_.size()) {
            p = frontier++;
        } else {
            break;
        }
        if (p >= shapes_.size() || shapes_[p].is_path()) continue;

        // The first earlier non-path shape touching shape p.
        found.clear();
        ix.query(shapes_[p].aabb(), found);
        size_t h = SIZE_MAX;
        for (uint32_t id : found)
            if (id < p && id < h) h = id;
        found.clear();
        if (h == SIZE_MAX) continue;

        // Start the cluster with p then h.
        moved_into.clear();
        claimed.clear();
        std::vector<Shape> members;
        members.push_back(swap_remove(p));
        members.push_back(swap_remove(h));
        AABB cbox = AABB::unite(members[0].aabb(), members[1].aabb());
        size_t lowest = h;
        ix.query(cbox, found);
        claim_found();
        size_t pos = 0;
        bool added = false;
        for (;;) {
            auto it = claimed.lower_bound(static_cast<uint32_t>(pos));
            if (it == claimed.end()) {
                if (!added) break;
                added = false;
                pos = 0;
                continue;
            }
            const size_t j = *it;
            claimed.erase(it);
            members.push_back(swap_remove(j));
            lowest = std::min(lowest, j);
            const AABB grown = AABB::unite(cbox, members.back().aabb());
            if (!(grown == cbox)) {
                ix.query_growth(cbox, grown, found);
                claim_found();
                cbox = grown;
            }
            pos = j;
            added = true;
        }

        // Union of the cluster; degenerate polygons stay as they are.
        std::vector<std::vector<Vertex>> contours;
        std::vector<Polygon> degenerate;
        contours.reserve(members.size());
        for (const Shape& m : members) {
            Polygon poly = m.to_polygon();
            if (poly.vertices().size() >= 3)
                contours.push_back(poly.vertices());
            else
                degenerate.push_back(std::move(poly));
        }
        AABB result_box = AABB::empty();
        for (Polygon& u : run_int(std::move(contours), {}, BoolOp::UnionSubject)) {
            result_box = AABB::unite(result_box, u.aabb());
            set_aside.emplace_back(std::move(u));
        }
        for (Polygon& d : degenerate) {
            result_box = AABB::unite(result_box, d.aabb());
            set_aside.emplace_back(std::move(d));
        }
        if (!(result_box == cbox)) box_may_shrink = true;

        // Re-examine what the swap-removals disturbed.
        frontier = std::min(frontier, shapes_.size());
        std::sort(moved_into.begin(), moved_into.end());
        moved_into.erase(std::unique(moved_into.begin(), moved_into.end()), moved_into.end());
        for (size_t m : moved_into) {
            if (m >= frontier) continue;
            queued.push(m);
            if (shapes_[m].is_path()) continue;
            ix.query(shapes_[m].aabb(), found);
            for (uint32_t id : found)
                if (id > m && id < frontier) queued.push(id);
            found.clear();
        }
        (void)lowest;  // every queued slot is >= lowest: the prefix below it is untouched
    }

    clean_ = shapes_.size();
    shapes_.reserve(shapes_.size() + set_aside.size());
    for (Shape& s : set_aside) shapes_.push_back(std::move(s));
    if (box_may_shrink) recompute_box();
}

}  // namespace qel::geo
