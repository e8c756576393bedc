/*
 * Turns a boundary's region into hole-free pieces and answers nearness queries over them.
 * cut_holes slices signed contours into strips along lines through the middle of each hole. It
 * recurses until no hole remains or the depth cap is reached. RegionIndex unites the solids whose
 * boxes touch holes with those holes, cuts the result, and indexes the cut pieces and every other
 * shape by bounding box. Boundary's queries settle the boundary, build that index once, and visit
 * only the pieces whose boxes meet a search box. measure_near stops at the first overlap and
 * otherwise widens its searches until no farther piece could change the accumulated result.
 */
#include "geo/boundary_pieces.hpp"

#include <algorithm>
#include <unordered_set>

#include "geo/clipper_adapter.hpp"
#include "geo/proximity.hpp"

namespace qel::geo {
namespace {

using Contours = std::vector<std::vector<Vertex>>;

AABB box_of(const std::vector<Vertex>& c) { return AABB::from_vertices(c); }

// Cuts at most this deep (a cut of a cut); holes left after that are filled.
constexpr int kMaxCutDepth = 4;

// Each hole (a negative-area contour) proposes one cut through the middle of its box: vertical if
// the box is at least 2 wide, else horizontal if at least 2 tall. One call uses a single
// orientation, vertical whenever any hole offered an x cut, so y cuts are dropped for this round
// and left to the recursion. Each strip between neighbouring cuts is intersected with the contours
// that overlap it, and the result is cut again one level deeper.
void cut_into(Contours contours, int depth, std::vector<Polygon>& out) {
    std::vector<int32_t> xs, ys;
    AABB all = AABB::empty();
    bool any_hole = false;
    for (const auto& c : contours) {
        const AABB b = box_of(c);
        all = AABB::unite(all, b);
        // Clipper emits holes clockwise, so a negative twice-area marks a hole; solids only widen
        // the overall box.
        if (clipper::twice_signed_area(c) >= 0) continue;
        any_hole = true;
        // 64-bit width avoids overflow for boxes spanning most of the int32 range. Example: a hole
        // with x from 10 to 15 has w = 5 and is cut at x = 12; a hole 1 wide and 6 tall is cut at
        // y = min.y + 3.
        const int64_t w = int64_t{b.max.x} - b.min.x, h = int64_t{b.max.y} - b.min.y;
        if (w >= 2)
            xs.push_back(static_cast<int32_t>(b.min.x + w / 2));
        else if (h >= 2)
            ys.push_back(static_cast<int32_t>(b.min.y + h / 2));
    }
    const bool vertical = !xs.empty();
    std::vector<int32_t>& cuts = vertical ? xs : ys;
    // Base case: no hole, no line that can open one, or the depth cap. Only positive-area contours
    // are kept, so a remaining hole is left filled by its outer.
    if (!any_hole || cuts.empty() || depth >= kMaxCutDepth) {
        for (auto& c : contours)
            if (clipper::twice_signed_area(c) > 0) out.emplace_back(std::move(c));
        return;
    }
    std::sort(cuts.begin(), cuts.end());
    // Sorted, unique cuts give strictly increasing strip edges. A cut on or outside the overall
    // box's edge would make an empty strip, so it is skipped below.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const int32_t lo_end = vertical ? all.min.x : all.min.y, hi_end = vertical ? all.max.x : all.max.y;
    std::vector<int32_t> edges{lo_end};
    for (int32_t c : cuts)
        if (c > edges.back() && c < hi_end) edges.push_back(c);
    edges.push_back(hi_end);
    // Boxes are computed once so that each strip's overlap test is cheap.
    std::vector<AABB> boxes(contours.size());
    for (size_t i = 0; i < contours.size(); ++i) boxes[i] = box_of(contours[i]);
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int32_t lo = edges[k], hi = edges[k + 1];
        Contours subject;
        for (size_t i = 0; i < contours.size(); ++i) {
            const int32_t cmin = vertical ? boxes[i].min.x : boxes[i].min.y;
            const int32_t cmax = vertical ? boxes[i].max.x : boxes[i].max.y;
            // The strict comparisons leave out contours that only touch the strip along its edge
            // line. An overlapping contour is copied whole, and the intersection trims it.
            if (cmin < hi && cmax > lo) subject.push_back(contours[i]);
        }
        if (subject.empty()) continue;
        const std::vector<Vertex> strip =
            vertical ? std::vector<Vertex>{{lo, all.min.y}, {hi, all.min.y}, {hi, all.max.y}, {lo, all.max.y}}
                     : std::vector<Vertex>{{all.min.x, lo}, {all.max.x, lo}, {all.max.x, hi}, {all.min.x, hi}};
        // overlay_int_signed keeps windings, so holes still subtract inside each strip. A hole the
        // strip's edge crosses is opened into the piece's outer boundary, and the recursion cuts
        // any hole the strip still encloses.
        cut_into(clipper::overlay_int_signed(subject, {strip}, clipper::BoolOp::Intersection), depth + 1, out);
    }
}

}  // namespace

std::vector<Polygon> cut_holes(std::vector<std::vector<Vertex>> signed_contours) {
    std::vector<Polygon> out;
    cut_into(std::move(signed_contours), 0, out);
    return out;
}

// Builds cut_index_ over the hole-free pieces of solids near holes, and shapes_index_ over the
// positions of all other shapes. With no holes, the hole block is skipped and every shape is
// indexed as it is.
RegionIndex::RegionIndex(const Boundary& b) {
    const std::vector<Shape>& shapes = b.shapes_;
    const bool holes = !b.holes_.empty();
    std::vector<char> involved(holes ? shapes.size() : 0, 0);
    if (holes) {
        // The solids whose boxes touch a hole's box may be the outers of
        // those holes: they are united with the holes and cut.
        util::SpatialIndex hole_boxes;
        // Hole boxes are indexed under their shape positions, so a solid can ask whether any hole
        // box touches its own.
        std::vector<util::SpatialIndex::Entry> entries;
        for (size_t i = 0; i < shapes.size(); ++i)
            if (b.holes_[i]) entries.push_back({index_box(shapes[i].aabb()), static_cast<uint32_t>(i)});
        hole_boxes.insert_many(entries);
        Contours contours;
        for (size_t i = 0; i < shapes.size(); ++i) {
            const Shape& s = shapes[i];
            if (s.is_path()) continue;
            bool touches = b.holes_[i] != 0;
            // A hole always joins; a solid joins only if its box touches some hole's box.
            if (!touches) hole_boxes.query(index_box(s.aabb()), [&](uint32_t) { touches = true; });
            if (!touches) continue;
            std::vector<Vertex> v = s.to_polygon().vertices();
            // Degenerate polygons are not marked involved and fall through to the plain pieces
            // below.
            if (v.size() < 3) continue;
            involved[i] = 1;
            // Orients each contour by its role, holes clockwise and solids counter-clockwise,
            // whatever order the shape stores its vertices in, so that the signed union subtracts
            // the holes.
            if ((clipper::twice_signed_area(v) < 0) != (b.holes_[i] != 0)) std::reverse(v.begin(), v.end());
            contours.push_back(std::move(v));
        }
        std::vector<Polygon> pieces =
            cut_holes(clipper::overlay_int_signed(contours, {}, clipper::BoolOp::UnionSubject));
        std::vector<util::SpatialIndex::Entry> cut_entries;
        for (Polygon& p : pieces) {
            // Ids in cut_index_ are positions in cut_, not positions among the boundary's shapes.
            cut_entries.push_back({index_box(p.aabb()), static_cast<uint32_t>(cut_.size())});
            cut_.emplace_back(std::move(p));
        }
        cut_index_.insert_many(cut_entries);
    }
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        // Involved shapes are represented by their cut pieces; indexing them again would refill
        // the holes.
        if (holes && involved[i]) continue;
        if (holes && b.holes_[i]) continue;  // a hole too thin to take part stays out
        const util::IndexBox box = index_box(shapes[i].aabb());
        free_.push_back(static_cast<uint32_t>(i));
        // An improper box cannot be queried spatially, so odd_ keeps it and visit reports it on
        // every query.
        if (box.is_proper())
            entries.push_back({box, static_cast<uint32_t>(i)});
        else
            odd_.push_back(static_cast<uint32_t>(i));
    }
    shapes_index_.insert_many(entries);
}

// Always returns true; the piece is placed the same way as in the constructor's plain-piece loop.
bool RegionIndex::add_solid(const Boundary& b, size_t pos) {
    // A solid pushed later is never the outer of a marked hole, so it is a
    // piece wherever it lies.
    add_piece_position(b.shapes_[pos].aabb(), pos);
    return true;
}

void RegionIndex::add_piece_position(const AABB& box, size_t pos) {
    const util::IndexBox ib = index_box(box);
    free_.push_back(static_cast<uint32_t>(pos));
    if (ib.is_proper())
        shapes_index_.insert(static_cast<uint32_t>(pos), ib);
    else
        odd_.push_back(static_cast<uint32_t>(pos));
}

// Adds the indexes, the reserved capacity of the position lists and of cut_, and the vertex
// storage of each cut piece that is a polygon. The boundary's own shapes are not counted.
size_t RegionIndex::memory_bytes() const {
    size_t n = sizeof(RegionIndex) + shapes_index_.memory_bytes() + cut_index_.memory_bytes() +
               (free_.capacity() + odd_.capacity()) * sizeof(uint32_t) + cut_.capacity() * sizeof(Shape);
    for (const Shape& s : cut_)
        if (const Polygon* p = s.polygon()) n += p->vertices().capacity() * sizeof(Vertex);
    return n;
}

// ---------------------------------------------------------------------------
// Boundary queries

const RegionIndex& Boundary::region_index() const {
    // settle() runs first so the index sees the settled shapes; once built, the index is kept in
    // region_ for later calls.
    settle();
    if (!region_) region_ = std::make_unique<RegionIndex>(*this);
    return *region_;
}

std::vector<Shape> Boundary::pieces() const {
    settle();
    // Without holes every shape is a piece as it stands, so the shapes are copied out without
    // building the index.
    if (holes_.empty()) return shapes_;
    std::vector<Shape> out;
    region_index().visit_all(*this, [&](size_t, const Shape& s) { out.push_back(s); });
    return out;
}

namespace {

using util::clamp_i32;

// Edges included; used to stop widening once the search box holds the whole region.
bool covers(const AABB& outer, const AABB& inner) {
    return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && outer.max.x >= inner.max.x &&
           outer.max.y >= inner.max.y;
}

Direction opposite(Direction d) {
    switch (d) {
        case Direction::PosX: return Direction::NegX;
        case Direction::NegX: return Direction::PosX;
        case Direction::PosY: return Direction::NegY;
        case Direction::NegY: return Direction::PosY;
    }
    return d;
}

// Measures one shape q against the pieces of a region near it, adding the
// results to acc (oriented from q to the pieces when q_first, else from
// the pieces to q). Every piece that could change the combined answer is
// measured: those within the least distance found (a square search that
// widens until it holds a piece at most that far), and in each axis
// direction those within the least travel found (a strip search that
// lengthens the same way). Returns true at the first overlap.
bool measure_near(const Boundary& region, const RegionIndex& index, const Shape& q, bool q_first,
                  ProximityAccumulator& acc) {
    const AABB qb = q.aabb();
    const AABB rb = region.aabb();
    // Widening queries find the same pieces again; seen ensures each piece is added to acc only
    // once.
    std::unordered_set<size_t> seen;
    std::vector<std::pair<size_t, const Shape*>> found;
    double best_distance = Proximity::kInf;
    std::array<double, 4> best_travel{Proximity::kInf, Proximity::kInf, Proximity::kInf, Proximity::kInf};
    bool hit = false;
    // One query collects the new pieces first and then measures them, returning at the first
    // intersection. A touching piece sets best_distance to 0 and leaves the travels unchanged.
    const auto measure = [&](const AABB& query) {
        found.clear();
        index.visit(region, query, [&](size_t id, const Shape& s) {
            if (seen.insert(id).second) found.emplace_back(id, &s);
        });
        for (const auto& [id, s] : found) {
            const Proximity p = q_first ? q.distance(*s) : s->distance(q);
            acc.add(p);
            if (p.is_intersecting()) {
                hit = true;
                return;
            }
            if (p.is_touching()) {
                best_distance = 0.0;
                continue;
            }
            best_distance = std::min(best_distance, p.distance());
            for (size_t d = 0; d < 4; ++d) {
                const Direction dir = static_cast<Direction>(d);
                // When the pieces were measured first, q's travel in dir is a piece's travel in
                // the opposite direction.
                best_travel[d] = std::min(best_travel[d], q_first ? p.travel(dir) : p.travel(opposite(dir)));
            }
        }
    };
    const bool improper = qb.is_empty();
    if (improper) {
        // A shape with an inverted box: no box search can bound it.
        measure(rb);
        return hit;
    }
    // Square searches of radius 256, 1024, 4096 and so on around q's box. The search stops once a
    // piece within r is found, because any nearer piece was already in this query, or once the
    // query covers the region. Example: a best distance of 700 after r = 256 fails the test; r =
    // 1024 holds it and ends the loop.
    for (int64_t r = 256;; r *= 4) {
        const AABB query = grown_box(qb, r);
        measure(query);
        if (hit) return true;
        if (best_distance <= static_cast<double>(r) || covers(query, rb)) break;
    }
    for (size_t d = 0; d < 4; ++d) {
        const Direction dir = static_cast<Direction>(d);
        for (int64_t len = 256;; len *= 4) {
            // The strip starts as q's box and is lengthened on one side only, clamped to int32, so
            // it covers the pieces q would meet moving that way.
            AABB strip = qb;
            switch (dir) {
                case Direction::PosX: strip.max.x = clamp_i32(qb.max.x + len); break;
                case Direction::NegX: strip.min.x = clamp_i32(qb.min.x - len); break;
                case Direction::PosY: strip.max.y = clamp_i32(qb.max.y + len); break;
                case Direction::NegY: strip.min.y = clamp_i32(qb.min.y - len); break;
            }
            measure(strip);
            if (hit) return true;
            const bool reached = (dir == Direction::PosX && strip.max.x >= rb.max.x) ||
                                 (dir == Direction::NegX && strip.min.x <= rb.min.x) ||
                                 (dir == Direction::PosY && strip.max.y >= rb.max.y) ||
                                 (dir == Direction::NegY && strip.min.y <= rb.min.y);
            // Stops once the best travel fits within the strip's length, or once the strip passes
            // the region's box on that side.
            if (best_travel[d] <= static_cast<double>(len) || reached) break;
        }
    }
    return false;
}

}  // namespace

std::vector<Shape> Boundary::pieces_near(const AABB& box) const {
    std::vector<Shape> out;
    settle();
    // An empty boundary returns nothing without building an index.
    if (shapes_.empty()) return out;
    region_index().visit(*this, box, [&](size_t, const Shape& s) { out.push_back(s); });
    return out;
}

Proximity Boundary::distance(const Boundary& other) const {
    if (empty() || other.empty()) return Proximity::neutral();
    ProximityAccumulator acc;
    // Iterates the pieces of the smaller boundary and searches the larger one's index. q_first
    // keeps the result oriented from this boundary to other in both branches.
    if (size() <= other.size()) {
        const RegionIndex& theirs = other.region_index();
        for (const Shape& a : pieces())
            if (measure_near(other, theirs, a, true, acc)) return Proximity::intersecting();
    } else {
        const RegionIndex& mine = region_index();
        for (const Shape& b : other.pieces())
            if (measure_near(*this, mine, b, false, acc)) return Proximity::intersecting();
    }
    return acc.result();
}

Proximity Boundary::distance(const Shape& other) const {
    if (empty()) return Proximity::neutral();
    ProximityAccumulator acc;
    // q_first is false, so the results are oriented from this boundary's pieces to other.
    if (measure_near(*this, region_index(), other, false, acc)) return Proximity::intersecting();
    return acc.result();
}

bool Boundary::intersects(const Shape& other) const {
    if (empty()) return false;
    bool hit = false;
    // The box test preselects candidates. visit cannot stop early, so after a hit the remaining
    // callbacks do nothing.
    region_index().visit(*this, other.aabb(), [&](size_t, const Shape& s) {
        if (!hit && s.intersects(other)) hit = true;
    });
    return hit;
}

}  // namespace qel::geo
