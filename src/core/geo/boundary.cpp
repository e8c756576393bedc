#include "geo/boundary.hpp"

#include <algorithm>
#include <functional>
#include <queue>
#include <set>

#include "geo/boolean.hpp"
#include "geo/boundary_pieces.hpp"
#include "geo/clipper_adapter.hpp"
#include "geo/offset.hpp"
#include "geo/predicates.hpp"
#include "geo/tiled_union.hpp"
#include "geo/touching_clusters.hpp"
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

    void insert(uint32_t pos, const AABB& box) {
        const util::IndexBox b = index_box(box);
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
        const util::IndexBox b = index_box(q);
        const auto add = [&](uint32_t id) { out.push_back(id); };
        regular.query(b, add);
        odd.query(b, add);
    }
    // Every stored position whose box touches grown but not old, for proper
    // boxes old inside grown: the strips of grown outside old.
    void query_growth(const AABB& old, const AABB& grown, std::vector<uint32_t>& out) const {
        const auto add = [&](uint32_t id) { out.push_back(id); };
        odd.query(index_box(grown), add);
        if (!index_box(old).is_proper()) {
            regular.query(index_box(grown), add);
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

namespace {

// A contour's vertices turned counter-clockwise, or clockwise for a hole.
std::vector<Vertex> oriented_contour(const Polygon& p, bool hole) {
    std::vector<Vertex> v = p.vertices();
    if ((clipper::twice_signed_area(v) < 0) != hole) std::reverse(v.begin(), v.end());
    return v;
}

// The same for any shape; a rectangle's contour is made directly (the
// vertices its polygon would have), without building the polygon.
std::vector<Vertex> contour_of(const Shape& s, bool hole) {
    if (const Rectangle* r = s.rectangle()) {
        const AABB b = r->aabb();
        std::vector<Vertex> v{{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}};
        if ((clipper::twice_signed_area(v) < 0) != hole) std::reverse(v.begin(), v.end());
        return v;
    }
    return oriented_contour(s.to_polygon(), hole);
}

}  // namespace

Boundary::Boundary() = default;
Boundary::~Boundary() = default;
Boundary::Boundary(Boundary&&) noexcept = default;
Boundary& Boundary::operator=(Boundary&&) noexcept = default;

// A copy keeps room to grow: a copied layer (a script's cell, a flattened
// copy) usually receives more shapes, and the first of them should not have
// to move the whole list.
static std::vector<Shape> copy_with_room(const std::vector<Shape>& from) {
    std::vector<Shape> out;
    out.reserve(from.size() + from.size() / 8 + 8);
    out.insert(out.end(), from.begin(), from.end());
    return out;
}

Boundary::Boundary(const Boundary& other)
    : shapes_(copy_with_room(other.shapes_)),
      holes_(other.holes_),
      aabb_(other.aabb_),
      clean_(other.clean_),
      index_(other.index_ ? std::make_unique<BoundaryIndex>(*other.index_) : nullptr),
      region_(other.region_ ? std::make_unique<RegionIndex>(*other.region_) : nullptr),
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

Boundary Boundary::from_contours(std::vector<Polygon> contours) {
    Boundary b;
    for (Polygon& c : contours) {
        if (clipper::twice_signed_area(c.vertices()) < 0)
            b.push_hole(std::move(c));
        else
            b.push(Shape(std::move(c)));
    }
    return b;
}

void Boundary::push(Shape shape) {
    settle();  // a requested compaction covers the shapes present when it was asked for
    aabb_ = AABB::unite(aabb_, shape.aabb());
    shapes_.push_back(std::move(shape));
    if (!holes_.empty()) holes_.push_back(0);
    if (region_ && !region_->add_solid(*this, shapes_.size() - 1)) drop_region_index();
}

void Boundary::push_hole(Polygon contour) {
    settle();
    aabb_ = AABB::unite(aabb_, contour.aabb());
    shapes_.emplace_back(std::move(contour));
    if (holes_.empty()) holes_.assign(shapes_.size() - 1, 0);
    holes_.push_back(1);
    drop_region_index();
}

void Boundary::merge(const Boundary& other) {
    settle();
    if (&other == this) {
        const Boundary copy(other);
        merge(copy);
        return;
    }
    const std::vector<Shape>& theirs = other.shapes();
    shapes_.reserve(shapes_.size() + theirs.size());
    for (size_t i = 0; i < theirs.size(); ++i) {
        if (other.is_hole(i))
            push_hole(*theirs[i].polygon());
        else
            push(theirs[i]);
    }
    aabb_ = AABB::unite(aabb_, other.aabb());
}

void Boundary::drop_region_index() { region_.reset(); }

size_t Boundary::memory_bytes() const {
    settle();
    size_t b = sizeof(Boundary) + shapes_.capacity() * sizeof(Shape);
    for (const Shape& s : shapes_) {
        if (const Polygon* p = s.polygon()) b += p->vertices().capacity() * sizeof(Vertex);
        if (const Path* p = s.path()) b += p->vertices().capacity() * sizeof(Vertex);
    }
    if (index_) b += sizeof(BoundaryIndex) + index_->regular.memory_bytes() + index_->odd.memory_bytes();
    if (region_) b += region_->memory_bytes();
    b += holes_.capacity();
    return b;
}

void Boundary::recompute_box() {
    aabb_ = AABB::empty();
    for (const Shape& s : shapes_) aabb_ = AABB::unite(aabb_, s.aabb());
}

namespace {

// The grown (or shrunk) region: each hole-free piece grown on its own (the
// union of the grown pieces is the grown union), then merged. A shrink is
// not distributive that way, so it shrinks each shape as pushed and grows
// each hole instead (the shapes' own shrink, as documented). An outline of
// a grown polygon can enclose a hole (a notch closing up): it is kept as a
// hole, told by its clockwise winding.
struct Grown {
    Shape shape;
    bool hole = false;
};

template <class Grow>
Boundary grow_region(const Boundary& from, int32_t amount, Grow&& grow) {
    Boundary out;
    const auto add = [&out](Grown& g, bool inverted) {
        if (g.hole != inverted)
            out.push_hole(g.shape.to_polygon());
        else
            out.push(std::move(g.shape));
    };
    if (amount > 0) {
        for (const Shape& s : from.pieces()) {
            if (s.is_path())
                out.push(s);
            else
                for (Grown& g : grow(s, amount)) add(g, false);
        }
    } else {
        const std::vector<Shape>& shapes = from.shapes();
        for (size_t i = 0; i < shapes.size(); ++i) {
            const Shape& s = shapes[i];
            if (s.is_path()) {
                out.push(s);
            } else if (from.is_hole(i)) {
                for (Grown& g : grow(s, -amount)) add(g, true);
            } else {
                for (Grown& g : grow(s, amount)) add(g, false);
            }
        }
    }
    return out.merged();
}

// Each float outline rounded outward to an integer polygon (Shape::offset's
// rounding), with its winding telling outer from hole.
std::vector<Grown> enclosing(const std::vector<PolygonF64>& outlines) {
    std::vector<Grown> out;
    for (const PolygonF64& f : outlines) {
        std::optional<Polygon> p = to_enclosing_polygon(f);
        if (!p || p->vertices().size() < 3) continue;
        const bool hole = clipper::twice_signed_area(p->vertices()) < 0;
        out.push_back({Shape(std::move(*p)), hole});
    }
    return out;
}

std::vector<Grown> mitre_grow(const Shape& s, int32_t amount) {
    if (s.is_rectangle()) {
        std::vector<Grown> out;
        for (Shape& g : s.offset(amount)) out.push_back({std::move(g), false});
        return out;
    }
    return enclosing(s.polygon()->offset(amount));
}

}  // namespace

Boundary Boundary::expand(int32_t amount) const {
    if (amount == 0) return *this;
    return grow_region(*this, amount, mitre_grow);
}

Boundary Boundary::expand_round(int32_t amount, double step) const {
    if (amount == 0) return *this;
    return grow_region(*this, amount, [step](const Shape& s, int32_t a) {
        const PolygonF64 f =
            s.is_rectangle() ? PolygonF64::from_rectangle(*s.rectangle()) : PolygonF64::from_polygon(*s.polygon());
        return enclosing(offset_round_f64(f, static_cast<double>(a), step));
    });
}

Boundary Boundary::merged(size_t tile_edges) const {
    settle();
    const size_t n = shapes_.size();
    // Groups: shapes whose boxes touch, transitively (paths, improper
    // boxes and polygons of fewer than 3 vertices stay alone).
    std::vector<AABB> boxes;
    std::vector<char> take;
    boxes.reserve(n);
    take.reserve(n);
    for (const Shape& s : shapes_) {
        boxes.push_back(s.aabb());
        take.push_back(!(s.is_path() || !index_box(boxes.back()).is_proper() ||
                         (s.polygon() && s.polygon()->vertices().size() < 3)));
    }
    Boundary out;
    out.shapes_.reserve(n);
    const bool holes = !holes_.empty();
    for_each_touching_cluster(boxes, take, [&](std::span<const uint32_t> group) {
        if (group.size() == 1 && !(holes && holes_[group[0]])) {
            out.push(shapes_[group[0]]);
            return;
        }
        std::vector<std::vector<Vertex>> contours;
        contours.reserve(group.size());
        bool any_hole = false;
        for (uint32_t i : group) {
            const bool hole = holes && holes_[i];
            any_hole |= hole;
            contours.push_back(contour_of(shapes_[i], hole));
        }
        // A large group is united in tiles (geo/tiled_union.hpp):
        // the same set, found in time about linear in its edges.
        std::vector<std::vector<Vertex>> united = tiled_union(std::move(contours), any_hole, tile_edges);
        for (std::vector<Vertex>& u : united) {
            if (clipper::twice_signed_area(u) < 0)
                out.push_hole(Polygon(std::move(u)));
            else
                out.push(Shape(Polygon(std::move(u))));
        }
    });
    return out;
}

void Boundary::run_pending() {
    pending_ = false;
    compact();
}

void Boundary::compact() {
    pending_ = false;
    drop_region_index();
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
            const util::IndexBox b = index_box(shapes_[p].aabb());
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
    std::vector<char> set_aside_holes;
    const bool had_holes = !holes_.empty();
    bool box_may_shrink = false;
    std::vector<uint32_t> found;
    std::set<uint32_t> claimed;  // C: present, claimed shapes in slot order
    std::vector<size_t> moved_into;

    // Each removed member with its hole flag.
    struct Member {
        Shape shape;
        bool hole = false;
        AABB aabb() const { return shape.aabb(); }
    };
    const auto swap_remove = [&](size_t j) -> Member {
        const size_t last = shapes_.size() - 1;
        ix.remove(static_cast<uint32_t>(j));
        Member s{std::move(shapes_[j]), had_holes && holes_[j] != 0};
        if (had_holes) {
            holes_[j] = holes_[last];
            holes_.pop_back();
        }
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
        std::vector<Member> members;
        members.push_back(swap_remove(p));
        members.push_back(swap_remove(h));
        AABB cbox = AABB::unite(members[0].aabb(), members[1].aabb());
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
            const AABB grown = AABB::unite(cbox, members.back().aabb());
            if (!(grown == cbox)) {
                ix.query_growth(cbox, grown, found);
                claim_found();
                cbox = grown;
            }
            pos = j;
            added = true;
        }

        // Union of the cluster; degenerate polygons stay as they are. Hole
        // contours (from an earlier union) count negatively.
        std::vector<std::vector<Vertex>> contours;
        std::vector<Polygon> degenerate;
        contours.reserve(members.size());
        bool any_hole = false;
        for (const Member& m : members) {
            Polygon poly = m.shape.to_polygon();
            if (poly.vertices().size() >= 3) {
                contours.push_back(oriented_contour(poly, m.hole));
                any_hole |= m.hole;
            } else {
                degenerate.push_back(std::move(poly));
            }
        }
        AABB result_box = AABB::empty();
        std::vector<std::vector<Vertex>> united =
            any_hole ? clipper::overlay_int_signed(contours, {}, BoolOp::UnionSubject)
                     : clipper::overlay_int(contours, {}, BoolOp::UnionSubject);
        for (std::vector<Vertex>& u : united) {
            const bool hole = clipper::twice_signed_area(u) < 0;
            Polygon poly(std::move(u));
            result_box = AABB::unite(result_box, poly.aabb());
            set_aside.emplace_back(std::move(poly));
            set_aside_holes.push_back(hole);
        }
        for (Polygon& d : degenerate) {
            result_box = AABB::unite(result_box, d.aabb());
            set_aside.emplace_back(std::move(d));
            set_aside_holes.push_back(0);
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
    }

    clean_ = shapes_.size();
    shapes_.reserve(shapes_.size() + set_aside.size());
    for (Shape& s : set_aside) shapes_.push_back(std::move(s));
    const bool any_hole_out =
        had_holes || std::find(set_aside_holes.begin(), set_aside_holes.end(), 1) != set_aside_holes.end();
    if (any_hole_out) {
        holes_.resize(clean_, 0);
        holes_.insert(holes_.end(), set_aside_holes.begin(), set_aside_holes.end());
        if (std::find(holes_.begin(), holes_.end(), 1) == holes_.end()) holes_.clear();
    }
    if (box_may_shrink) recompute_box();
}

}  // namespace qel::geo
