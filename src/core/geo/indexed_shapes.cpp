#include "geo/indexed_shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "geo/gjk.hpp"
#include "geo/predicates.hpp"

namespace qel::geo {
namespace {

using util::clamp_i32;

bool contains(const AABB& outer, const AABB& inner) {
    return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && inner.max.x <= outer.max.x &&
           inner.max.y <= outer.max.y;
}

// Euclidean distance between two proper boxes (0 when they touch): no two
// points of the shapes inside them are closer.
double box_gap(const AABB& a, const AABB& b) {
    const double dx = std::max({0.0, double(b.min.x) - double(a.max.x), double(a.min.x) - double(b.max.x)});
    const double dy = std::max({0.0, double(b.min.y) - double(a.max.y), double(a.min.y) - double(b.max.y)});
    return std::sqrt(dx * dx + dy * dy);
}

// How far a shape inside `a` must travel in direction d before it can meet
// a shape inside `b` (0 when the boxes already overlap along d's axis).
double directional_gap(const AABB& a, const AABB& b, Direction d) {
    switch (d) {
        case Direction::PosX: return std::max(0.0, double(b.min.x) - double(a.max.x));
        case Direction::NegX: return std::max(0.0, double(a.min.x) - double(b.max.x));
        case Direction::PosY: return std::max(0.0, double(b.min.y) - double(a.max.y));
        case Direction::NegY: return std::max(0.0, double(a.min.y) - double(b.max.y));
    }
    return 0.0;
}

// The part of the plane a box sweeps when it moves up to `len` in d.
AABB corridor(const AABB& a, Direction d, int64_t len) {
    AABB c = a;
    switch (d) {
        case Direction::PosX: c.max.x = clamp_i32(int64_t{a.max.x} + len); break;
        case Direction::NegX: c.min.x = clamp_i32(int64_t{a.min.x} - len); break;
        case Direction::PosY: c.max.y = clamp_i32(int64_t{a.max.y} + len); break;
        case Direction::NegY: c.min.y = clamp_i32(int64_t{a.min.y} - len); break;
    }
    return c;
}

// True when the corridor already reaches past every shape in d.
bool reaches_end(const AABB& c, const AABB& extent, Direction d) {
    switch (d) {
        case Direction::PosX: return c.max.x >= extent.max.x;
        case Direction::NegX: return c.min.x <= extent.min.x;
        case Direction::PosY: return c.max.y >= extent.max.y;
        case Direction::NegY: return c.min.y <= extent.min.y;
    }
    return true;
}

// The shape-pair results computed so far, each shape at most once.
class Evaluations {
public:
    Evaluations(const Shape& a, const std::vector<Shape>& shapes) : a_(a), shapes_(shapes) {}

    // A handful of shapes decide a query, so a linear search serves until
    // the list grows long (a footprint over a dense patch).
    bool has(uint32_t id) const {
        if (done_.size() <= kLinear)
            return std::any_of(done_.begin(), done_.end(), [id](const Done& d) { return d.id == id; });
        return seen_.contains(id);
    }
    void eval(uint32_t id) {
        if (has(id)) return;
        if (done_.size() == kLinear)
            for (const Done& d : done_) seen_.insert(d.id);
        if (done_.size() >= kLinear) seen_.insert(id);
        Proximity p = a_.distance(shapes_[id]);
        if (p.is_intersecting()) intersecting_ = true;
        if (p.is_touching()) touching_ = true;
        if (p.is_separated()) {
            nearest_ = std::min(nearest_, p.distance());
            for (size_t d = 0; d < 4; ++d) travel_[d] = std::min(travel_[d], p.separation_data().travel[d]);
        }
        done_.push_back({id, std::move(p)});
    }
    bool intersecting() const { return intersecting_; }
    bool touching() const { return touching_; }
    double nearest() const { return nearest_; }
    double travel(Direction d) const { return travel_[static_cast<size_t>(d)]; }

    // The fold of the evaluated results in list order.
    Proximity fold() {
        std::sort(done_.begin(), done_.end(), [](const Done& x, const Done& y) { return x.id < y.id; });
        ProximityAccumulator acc;
        for (const Done& d : done_) acc.add(d.p);
        return acc.result();
    }

private:
    struct Done {
        uint32_t id;
        Proximity p;
    };
    static constexpr size_t kLinear = 32;
    const Shape& a_;
    const std::vector<Shape>& shapes_;
    std::unordered_set<uint32_t> seen_;
    std::vector<Done> done_;
    bool intersecting_ = false;
    bool touching_ = false;
    double nearest_ = std::numeric_limits<double>::infinity();
    std::array<double, 4> travel_{Proximity::kInf, Proximity::kInf, Proximity::kInf, Proximity::kInf};
};

// Evaluates the not yet evaluated candidates whose lower bound does not
// exceed the running best, nearest bound first.
template <class Bound, class Best>
void eval_within(Evaluations& ev, const std::vector<uint32_t>& ids, std::vector<std::pair<double, uint32_t>>& todo,
                 Bound&& bound, Best&& best) {
    todo.clear();
    for (uint32_t id : ids)
        if (!ev.has(id)) {
            const double lb = bound(id);
            if (lb <= best()) todo.emplace_back(lb, id);
        }
    std::sort(todo.begin(), todo.end());
    for (const auto& [lb, id] : todo) {
        if (lb > best()) break;
        ev.eval(id);
    }
}

}  // namespace

void IndexedShapes::push(Shape shape) {
    const auto pos = static_cast<uint32_t>(shapes_.size());
    const AABB b = shape.aabb();
    aabb_ = AABB::unite(aabb_, b);
    if (b.is_empty())
        odd_.push_back(pos);
    else
        index_.insert(pos, index_box(b));
    shapes_.push_back(std::move(shape));
}

void IndexedShapes::push_all(std::span<const Shape> shapes) {
    std::vector<util::SpatialIndex::Entry> batch;
    batch.reserve(shapes.size());
    for (const Shape& s : shapes) {
        const auto pos = static_cast<uint32_t>(shapes_.size());
        const AABB b = s.aabb();
        aabb_ = AABB::unite(aabb_, b);
        if (b.is_empty())
            odd_.push_back(pos);
        else
            batch.push_back({index_box(b), pos});
        shapes_.push_back(s);
    }
    index_.insert_many(batch);
}

void IndexedShapes::touching(const AABB& box, std::vector<uint32_t>& out) const {
    out.insert(out.end(), odd_.begin(), odd_.end());
    if (box.is_empty()) {
        // A box that says nothing about where its shape is meets everything.
        index_.query(index_box(aabb_), [&](uint32_t id) { out.push_back(id); });
        return;
    }
    index_.query(index_box(box), [&](uint32_t id) { out.push_back(id); });
}

Proximity IndexedShapes::distance_from(const Shape& a) const {
    if (shapes_.empty()) return Proximity::neutral();
    Evaluations ev(a, shapes_);
    const AABB box = a.aabb();
    if (box.is_empty()) {
        for (uint32_t id = 0; id < shapes_.size(); ++id) {
            ev.eval(id);
            if (ev.intersecting()) return Proximity::intersecting();
        }
        return ev.fold();
    }
    for (uint32_t id : odd_) ev.eval(id);

    // Contact: only shapes whose boxes touch a's can touch or overlap it
    // (integer boxes apart are at least 1 apart, above the tolerance).
    std::vector<uint32_t> ids;
    std::vector<std::pair<double, uint32_t>> todo;
    touching(box, ids);
    for (uint32_t id : ids) ev.eval(id);
    if (ev.intersecting()) return Proximity::intersecting();
    if (ev.touching()) return Proximity::touching();

    // The windows below start at about the spacing between shapes (so that a
    // first window usually holds a few of them) and grow fourfold: a query
    // of the index costs a few microseconds, so few windows matter more than
    // tight ones.
    const double area = (double(aabb_.max.x) - aabb_.min.x + 1) * (double(aabb_.max.y) - aabb_.min.y + 1);
    const int64_t start = std::clamp<int64_t>(static_cast<int64_t>(std::sqrt(area / double(shapes_.size()))), 1, 1 << 20);

    // Nearest shape: widen a window until the best distance found lies
    // inside it; a shape outside the window is farther than its width.
    for (int64_t r = start;; r *= 4) {
        const AABB w = grown_box(box, r);
        ids.clear();
        index_.query(index_box(w), [&](uint32_t id) { ids.push_back(id); });
        eval_within(ev, ids, todo, [&](uint32_t id) { return box_gap(box, shapes_[id].aabb()); },
                    [&] { return ev.nearest(); });
        if (ev.nearest() <= static_cast<double>(r) || contains(w, aabb_)) break;
    }

    // First contact along each axis direction: widen a corridor the same
    // way; a shape beyond it needs more travel than its length. The cast
    // gives up beyond gjk::kCastLimit, so no corridor needs to be longer.
    const auto limit = static_cast<int64_t>(gjk::kCastLimit) + 1;
    for (Direction d : {Direction::PosX, Direction::NegX, Direction::PosY, Direction::NegY}) {
        if (!corridor(box, d, limit).overlaps(aabb_)) continue;  // nothing lies that way at all
        for (int64_t len = start;; len *= 4) {
            const AABB c = corridor(box, d, len);
            ids.clear();
            index_.query(index_box(c), [&](uint32_t id) { ids.push_back(id); });
            eval_within(ev, ids, todo, [&](uint32_t id) { return directional_gap(box, shapes_[id].aabb(), d); },
                        [&] { return ev.travel(d); });
            if (ev.travel(d) <= static_cast<double>(len) || reaches_end(c, aabb_, d) || len > limit)
                break;
        }
    }
    return ev.fold();
}

}  // namespace qel::geo
