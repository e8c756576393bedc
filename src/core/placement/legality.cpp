#include "placement/legality.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "cache/enclosure_complement.hpp"
#include "geo/boolean_f64.hpp"
#include "geo/coverage.hpp"
#include "geo/indexed_shapes.hpp"
#include "geo/polygon_f64.hpp"
#include "placement/foundry_legality.hpp"
#include "util/interruption.hpp"
#include "util/saturate.hpp"

namespace qel::placement {
namespace {

using geo::Shape;

bool hits(const Shape& p, const Shape& f) { return interiors_meet(p, f); }

// A path covers a polygon when the union of its segment polygons does:
// nothing of the polygon is left once they are taken away.
bool path_covers(const geo::Path& path, const geo::PolygonF64& q) {
    const std::vector<geo::PolygonF64> segments = path.segment_polygons();
    for (const geo::PolygonF64& s : segments)
        if (geo::polygon_covers(s, q)) return true;
    if (segments.empty() || q.vertices().size() < 3) return false;
    const geo::PolygonF64 subject[] = {q};
    auto rest = geo::difference_f64(subject, segments);
    if (!rest) return false;
    double area = 0.0;
    for (const geo::PolygonF64& r : *rest) area += r.signed_area();
    return std::fabs(area) <= geo::kCoverageEps;
}

// The footprint's coverage of every required shape it overlaps, in every
// entry. A required region says where this layer's material must reach
// once it is there (round an inner shape that needs enclosing); a
// footprint elsewhere on the layer, or only touching it, is not bound by it.
bool covers_required(const Shape& p, const library::Layer& layer) {
    std::optional<geo::PolygonF64> container;
    if (const geo::Rectangle* r = p.rectangle()) container = geo::PolygonF64::from_rectangle(*r);
    if (const geo::Polygon* g = p.polygon()) container = geo::PolygonF64::from_polygon(*g);
    const geo::AABB box = p.aabb();
    std::vector<uint32_t> ids;
    for (const auto& [source, entry] : layer.interactions) {
        ids.clear();
        entry.required().touching(box, ids);
        for (uint32_t id : ids) {
            const Shape& r = entry.required().shapes()[id];
            if (!hits(p, r)) continue;
            // A vertex outside the footprint's box is outside the footprint
            // (by at least 1, far beyond the coverage tolerance).
            const geo::AABB rb = r.aabb();
            if (!r.is_path() && !rb.is_empty() &&
                (rb.min.x < box.min.x || rb.min.y < box.min.y || rb.max.x > box.max.x || rb.max.y > box.max.y))
                return false;
            for (const geo::PolygonF64& q : r.to_polygon_f64s()) {
                const bool ok = container ? geo::polygon_covers(*container, q) : path_covers(*p.path(), q);
                if (!ok) return false;
            }
        }
    }
    return true;
}

// The forbidden shapes of an entry, with a deferred enclosure complement
// (cache::settle_pending) computed here for this query when there is one.
// f(source, entry, region) returns false to stop.
template <class F>
void for_each_forbidden_region(const library::Cell& cell, const library::Layer& layer, F&& f) {
    for (const auto& [source, entry] : layer.interactions) {
        if (!f(source, entry, entry.forbidden())) return;
        if (!entry.pending_complement()) continue;
        const library::Layer* outer = cell.layer(source);
        if (!outer) continue;
        if (std::optional<geo::Boundary> c =
                cache::enclosure_complement(outer->boundary(), *entry.pending_complement(), geo::AABB::empty())) {
            geo::IndexedShapes region;
            region.push_all(*c);
            if (!f(source, entry, region)) return;
        }
    }
}

}  // namespace

bool is_legal_placement(const Shape& footprint, const geo::Translate& at, const library::Cell& cell,
                        ids::LayerId layer_id) {
    const library::Layer* layer = cell.layer(layer_id);
    if (!layer || layer->interactions.empty()) return true;
    const Shape p = footprint.transform(at);
    std::vector<uint32_t> ids;
    bool legal = true;
    for_each_forbidden_region(cell, *layer,
                              [&](ids::LayerId source, const library::InteractionBoundary& entry,
                                  const geo::IndexedShapes& forbidden) {
        ids.clear();
        forbidden.touching(p.aabb(), ids);
        const bool hit = std::any_of(ids.begin(), ids.end(), [&](uint32_t id) { return hits(p, forbidden.shapes()[id]); });
        // Under the foundry reading the region only says where a footprint
        // may be illegal; the source layer's shapes decide.
        if (hit) legal = !entry.foundry_terms().empty() && foundry_allows(p, cell, source, entry.foundry_terms());
        return legal;
    });
    return legal && covers_required(p, *layer);
}

bool is_legal_instance_placement(const library::Cell& child, const geo::Translate& at, const library::Cell& parent) {
    for (const auto& [id, layer] : child.layers())
        for (const Shape& s : layer.shapes())
            if (!is_legal_placement(s, at, parent, id)) return false;
    return true;
}

geo::Proximity max_legal_translation(const Shape& footprint, const geo::Translate& at, const library::Cell& cell,
                                     ids::LayerId layer_id) {
    const library::Layer* layer = cell.layer(layer_id);
    if (!layer) return geo::Proximity::neutral();
    const Shape p = footprint.transform(at);
    geo::ProximityAccumulator acc;
    for_each_forbidden_region(cell, *layer, [&](ids::LayerId, const library::InteractionBoundary&,
                                                const geo::IndexedShapes& forbidden) {
        acc.add(forbidden.distance_from(p));
        return !acc.intersecting();
    });
    return acc.result();
}

namespace {

bool follows_foundry_reading(const library::Layer& layer) {
    return std::any_of(layer.interactions.begin(), layer.interactions.end(),
                       [](const auto& kv) { return !kv.second.foundry_terms().empty(); });
}

// Under the foundry reading a cached forbidden region is only where a
// footprint may be illegal (a contact on its own poly lies in one and is
// legal), so the travel is walked: the largest whole travel t such that the
// footprint is legal at every whole step 0..t. Where the footprint meets no
// forbidden region and no required one, nothing can change before it
// reaches the nearer of them, so the walk jumps there (one short, since the
// cast travel is exact only to a fraction of a DBU); where it meets one, the
// walk goes a DBU at a time and asks the legality check at each step.
int32_t foundry_travel(const Shape& footprint, const geo::Translate& at, const library::Cell& cell,
                       ids::LayerId layer_id, const library::Layer& layer, geo::Direction dir) {
    const int64_t ux = dir == geo::Direction::PosX ? 1 : dir == geo::Direction::NegX ? -1 : 0;
    const int64_t uy = dir == geo::Direction::PosY ? 1 : dir == geo::Direction::NegY ? -1 : 0;
    const auto placed_at = [&](int64_t k) -> std::optional<geo::Translate> {
        const int64_t x = int64_t(at.x) + ux * k, y = int64_t(at.y) + uy * k;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return std::nullopt;
        return geo::Translate{int32_t(x), int32_t(y), at.orientation};
    };
    // The travel in `dir` to the first forbidden or required shape, or
    // nothing when the footprint meets (or touches) one where it stands.
    const auto clear_travel = [&](const geo::Translate& t) -> std::optional<double> {
        const Shape p = footprint.transform(t);
        geo::ProximityAccumulator acc;
        for_each_forbidden_region(cell, layer, [&](ids::LayerId, const library::InteractionBoundary&,
                                                   const geo::IndexedShapes& forbidden) {
            acc.add(forbidden.distance_from(p));
            return acc.result().is_separated();
        });
        for (const auto& [source, entry] : layer.interactions) acc.add(entry.required().distance_from(p));
        const geo::Proximity m = acc.result();
        if (!m.is_separated()) return std::nullopt;
        return m.travel(dir);
    };
    util::InterruptPoint point(64);
    int64_t k = 0;  // every step up to k is legal
    for (;;) {
        point.step();
        const std::optional<geo::Translate> here = placed_at(k);
        if (!here) return util::saturate_i32(double(k - 1));
        if (const std::optional<double> free = clear_travel(*here)) {
            if (!(*free < geo::Proximity::kInf)) return INT32_MAX;  // nothing lies that way
            const int64_t jump = int64_t(std::floor(*free)) - 1;
            if (jump > 0) {
                k += jump;
                continue;
            }
        }
        const std::optional<geo::Translate> next = placed_at(k + 1);
        if (!next || !is_legal_placement(footprint, *next, cell, layer_id))
            return static_cast<int32_t>(std::min<int64_t>(k, INT32_MAX));
        ++k;
    }
}

}  // namespace

int32_t legal_travel(const geo::Shape& footprint, const geo::Translate& at, const library::Cell& cell,
                     ids::LayerId layer, geo::Direction dir) {
    if (!is_legal_placement(footprint, at, cell, layer)) return 0;
    if (const library::Layer* l = cell.layer(layer); l && follows_foundry_reading(*l))
        return foundry_travel(footprint, at, cell, layer, *l, dir);
    const geo::Proximity m = max_legal_translation(footprint, at, cell, layer);
    if (!m.is_separated()) return 0;
    const double v = m.travel(dir);
    if (std::isfinite(v) && v > 0) return util::floor_to_i32(v);
    return INT32_MAX;
}

std::optional<int32_t> slide_delta(const geo::Proximity& proximity, Side side, int32_t gap) {
    int64_t c = 0;
    if (proximity.is_separated()) {
        const double v = proximity.travel(towards_anchor(side));
        if (!std::isfinite(v)) return std::nullopt;
        c = std::max<int64_t>(int64_t{util::floor_to_i32(std::fabs(v))} - gap, 0);
    }
    const int32_t s = static_cast<int32_t>(std::min<int64_t>(c, INT32_MAX));
    return side == Side::Right || side == Side::Top ? -s : s;
}

std::optional<uint32_t> max_layer_spacing(const tech::Technology& tech, ids::LayerId a, ids::LayerId b) {
    return tech.min_spacing(a, b);
}

}  // namespace qel::placement
