/*
 * Finds pairs of regions closer than a spacing threshold t, on one layer or between two. Polygons
 * become regions with holes; candidate pairs come from a spatial index queried with each region's
 * box grown by t - 1, and pair_violation screens them with an exact box-gap filter before measure
 * computes the distance. The convex distance is used when both sides are hole-free convex
 * outlines, the region distance otherwise. A touching or overlapping pair is reported at distance
 * 0 on A's first vertex, and a separated pair below t as an edge from a vertex of A along the
 * separation vector.
 */
#include "drc/checks/spacing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "drc/checks/shared.hpp"
#include "geo/pip.hpp"
#include "geo/predicates.hpp"
#include "geo/proximity.hpp"
#include "geo/region_distance.hpp"
#include "geo/shape_proximity.hpp"
#include "util/interruption.hpp"
#include "util/saturate.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc::checks {

using namespace qel::rules;

using geo::PolygonF64;
using geo::PolygonWithHolesF64;
using geo::Vector2;

namespace {

// A region with holes never counts as convex. An outline already classified Convex is taken as
// convex, an Unclassified one is tested on its vertices, and any other kind counts as not convex.
bool is_plain_convex(const PolygonWithHolesF64& r) {
    if (!r.holes.empty()) return false;
    if (r.outer.kind() == geo::PolygonKind::Convex) return true;
    return r.outer.kind() == geo::PolygonKind::Unclassified && geo::is_convex_f64(r.outer.vertices());
}

// One operand of the pairwise test: a region and whether it is a single
// convex outline (then measured by the convex distance, exactly as ever).
struct Operand {
    // Borrowed, not owned: the region must outlive the Operand, as the locals in spacing_violation
    // and the callers' vectors do.
    const PolygonWithHolesF64* region;
    bool convex;
};

// With separated false (touching or overlapping), distance stays 0 and geometry is a point; with
// true, distance is below t and geometry is an edge.
struct Finding {
    bool separated = false;
    double distance = 0.0;
    ViolationGeometry geometry;
};

// An empty outline reports the origin; otherwise the first vertex, each coordinate rounded by
// util::round_to_i32.
ViolationPoint first_vertex_point(const PolygonF64& a) {
    if (a.vertices().empty()) return {0, 0};
    return {util::round_to_i32(a.vertices()[0].x), util::round_to_i32(a.vertices()[0].y)};
}

// The segment from v to v + s with both ends rounded: v (10.4, 0) and s (0, 5.6) give (10, 0)-(10,
// 6).
ViolationEdge edge_from(Vector2 v, Vector2 s) {
    return {util::round_to_i32(v.x), util::round_to_i32(v.y), util::round_to_i32(v.x + s.x),
            util::round_to_i32(v.y + s.y)};
}

// The vertex of a convex A with the greatest dot product with s (a later
// vertex replaces the current one on >=).
Vector2 extreme_vertex(const PolygonF64& a, Vector2 s) {
    // Reads v[0] without a check, so A must have at least one vertex. For the square
    // (0,0),(4,0),(4,4),(0,4) and s = (1, 0), (4,0) and (4,4) tie at 4 and (4,4) is returned.
    const auto& v = a.vertices();
    Vector2 best = v[0];
    double bd = best.dot(s);
    for (size_t i = 1; i < v.size(); ++i)
        if (const double d = v[i].dot(s); d >= bd) best = v[i], bd = d;
    return best;
}

// Indexes the outer ring, then each hole in order, as one flat list: with an outer of 4 vertices
// and a hole of 3, index 5 is the hole's vertex 1.
Vector2 ring_vertex(const PolygonWithHolesF64& r, size_t index) {
    if (index < r.outer.vertices().size()) return r.outer.vertices()[index];
    index -= r.outer.vertices().size();
    for (const PolygonF64& h : r.holes) {
        if (index < h.vertices().size()) return h.vertices()[index];
        index -= h.vertices().size();
    }
    // An index past every ring yields the zero vector.
    return {};
}

// nullopt: no violation (apart by the threshold or more).
std::optional<Finding> measure(const Operand& a, const Operand& b, double t) {
    const PolygonF64& pa = a.region->outer;
    if (a.convex && b.convex) {
        const geo::Proximity p = geo::poly_f64_distance(pa, b.region->outer);
        // Not separated means touching or overlapping, reported at distance 0.
        if (!p.is_separated()) return Finding{false, 0.0, first_vertex_point(pa)};
        // A gap exactly equal to t passes; only a gap strictly below t violates.
        if (p.distance() >= t) return std::nullopt;
        const Vector2 s = p.separation();
        return Finding{true, p.distance(), edge_from(extreme_vertex(pa, s), s)};
    }
    // Far returns nothing; a Separated result is still compared with t below, so a gap of t or
    // more passes there too.
    const geo::RegionDistance d = geo::region_distance(*a.region, *b.region, t);
    switch (d.kind) {
        case geo::RegionDistance::Kind::Far: return std::nullopt;
        case geo::RegionDistance::Kind::Touching:
        case geo::RegionDistance::Kind::Overlapping: return Finding{false, 0.0, first_vertex_point(pa)};
        case geo::RegionDistance::Kind::Separated: break;
    }
    if (d.distance >= t) return std::nullopt;
    // s points from A's nearest point to B's.
    const Vector2 s = d.to - d.from;
    Vector2 v;
    if (a.convex) {
        v = extreme_vertex(pa, s);
    } else {
        // The end of A's nearest edge that reaches furthest towards B (the
        // later one on a tie), as the convex rule picks on the nearest face.
        const size_t i = d.a_edge_start, j = d.a_edge_end;
        const Vector2 vi = ring_vertex(*a.region, i), vj = ring_vertex(*a.region, j);
        const double di = vi.dot(s), dj = vj.dot(s);
        // On a tie the end with the larger flat index wins: for a square's closing edge 3 to 0,
        // vertex 3.
        v = di > dj ? vi : dj > di ? vj : (j > i ? vj : vi);
    }
    return Finding{true, d.distance, edge_from(v, s)};
}

// True only when both axis gaps are below t; a gap is negative where the boxes overlap on that
// axis. With a.max.x = 100 and b.min.x = 130 the x gap is 30, which passes for t = 31 but not for
// t = 30. For t = 0 the boxes must overlap on both axes.
bool boxes_within(const geo::AABB& a, const geo::AABB& b, uint32_t t) {
    // Signed 32-bit gaps as the box filter defines them, computed wide so
    // that far-apart boxes cannot wrap round.
    const int64_t gx = std::max<int64_t>(int64_t(b.min.x) - a.max.x, int64_t(a.min.x) - b.max.x);
    const int64_t gy = std::max<int64_t>(int64_t(b.min.y) - a.max.y, int64_t(a.min.y) - b.max.y);
    const int64_t gap_x = std::clamp<int64_t>(gx, INT32_MIN, INT32_MAX);
    const int64_t gap_y = std::clamp<int64_t>(gy, INT32_MIN, INT32_MAX);
    return !(int64_t(t) <= gap_x || int64_t(t) <= gap_y);
}

std::string spacing_message(const tech::Technology& tech, uint16_t layer, uint16_t datatype,
                            std::optional<ids::LayerId> other, double actual, uint32_t t) {
    const std::string label = tech.layer_label({layer, datatype});
    // Without a second layer one label is shown, with one both are; the distance prints to two
    // decimals, as in spacing 3.50.
    if (!other) return fmt::format("spacing {:.2f} DBU on layer {} (min {})", actual, label, t);
    return fmt::format("spacing {:.2f} DBU between layer {} and layer {} (min {})", actual, label,
                       tech.layer_label(*other), t);
}

std::optional<Violation> pair_violation(std::string_view cell_name, const tech::Technology& tech, uint16_t layer,
                                        uint16_t datatype, std::optional<ids::LayerId> other, const DRCRule& rule,
                                        uint32_t t, const Operand& a, const Operand& b) {
    // Repeats the filter the index pass uses, so pairs from spacing_violation, which skips the
    // index, are screened too.
    if (!boxes_within(a.region->outer.aabb(), b.region->outer.aabb(), t)) return std::nullopt;
    const std::optional<Finding> f = measure(a, b, static_cast<double>(t));
    if (!f) return std::nullopt;
    // The shortfall passed on is t - actual: 1.5 for t = 5 and a gap of 3.5, and t itself when the
    // regions touch.
    const double actual = f->separated ? f->distance : 0.0;
    return make_violation(cell_name, layer, datatype, other, rule, actual, static_cast<double>(t) - actual,
                          f->geometry, t, spacing_message(tech, layer, datatype, other, actual, t));
}

using geo::index_box;

// The box every partner within the box filter overlaps (closed boxes):
// gaps below t, so grown by t - 1 on every side.
util::IndexBox reach_box(const geo::AABB& b, uint32_t t) { return index_box(geo::grown_box(b, int64_t(t) - 1)); }

// Calls f(i, j) for every pair whose boxes pass the box filter: i in
// order, then j ascending, with j > i when `upper_only`.
template <class F>
void for_candidate_pairs(std::span<const PolygonWithHolesF64> as, std::span<const PolygonWithHolesF64> bs,
                         uint32_t t, bool upper_only, F&& f) {
    // Either side empty: no index is built and f is never called.
    if (as.empty() || bs.empty()) return;
    util::SpatialIndex index;
    std::vector<util::SpatialIndex::Entry> entries;
    entries.reserve(bs.size());
    // Each entry's id is its position in bs, which is the j handed to f.
    for (size_t j = 0; j < bs.size(); ++j) entries.push_back({index_box(bs[j].outer.aabb()), static_cast<uint32_t>(j)});
    index.insert_many(entries);
    std::vector<uint32_t> hits;
    // Stepped once per A region.
    util::InterruptPoint point(16);
    for (size_t i = 0; i < as.size(); ++i) {
        point.step();
        hits.clear();
        // For t = 0 the box shrinks and may turn inside out; the closed
        // overlap test then still asks for gaps below 0 on both axes.
        const util::IndexBox q = reach_box(as[i].outer.aabb(), t);
        index.query(q, [&](uint32_t j) {
            // With upper_only each unordered pair is visited once and no region is paired with
            // itself.
            if (!upper_only || j > i) hits.push_back(j);
        });
        // Sorted so that j ascends whatever order the index reports hits in.
        std::sort(hits.begin(), hits.end());
        for (uint32_t j : hits) f(i, j);
    }
}

}  // namespace

std::optional<Violation> spacing_violation(const library::Cell& cell, const tech::Technology& tech,
                                           uint16_t layer, uint16_t datatype,
                                           std::optional<ids::LayerId> other_layer, double /*threshold*/,
                                           const DRCRule& rule, uint32_t threshold_u32, const PolygonF64& a,
                                           const PolygonF64& b) {
    // Each bare polygon becomes a hole-free region, with its convexity tested here.
    const PolygonWithHolesF64 ra{a, {}}, rb{b, {}};
    return pair_violation(cell.name, tech, layer, datatype, other_layer, rule, threshold_u32, {&ra, is_plain_convex(ra)},
                          {&rb, is_plain_convex(rb)});
}

std::vector<Violation> check_min_spacing(const library::Cell& cell, const tech::Technology& tech, uint16_t layer,
                                         uint16_t datatype, const DRCRule& rule, uint32_t threshold) {
    // Every datatype of the layer number is gathered together.
    return min_spacing_of_polygons(layer_polygon_f64s(cell, layer), cell.name, tech, layer, datatype, rule,
                                   threshold);
}

std::vector<Violation> min_spacing_of_polygons(std::span<const PolygonF64> polys, std::string_view cell_name,
                                               const tech::Technology& tech, uint16_t layer, uint16_t datatype,
                                               const DRCRule& rule, uint32_t threshold) {
    std::vector<Violation> out;
    std::vector<PolygonWithHolesF64> pieces;
    if (polys.size() >= 2) {
        // With two or more polygons, the pairs are measured between the regions
        // geo::unite_touching_f64 returns, not between the drawn polygons; zero or one polygon is
        // wrapped as it stands.
        pieces = geo::unite_touching_f64(polys);
    } else {
        for (const PolygonF64& p : polys) pieces.push_back({p, {}});
    }
    // Convexity is worked out once per piece, since a piece may enter many pairs.
    std::vector<char> convex(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) convex[i] = is_plain_convex(pieces[i]);
    // Each unordered pair is measured once, with the lower index as A, so the reported edge starts
    // on the earlier piece.
    for_candidate_pairs(pieces, pieces, threshold, true, [&](size_t i, size_t j) {
        if (auto v = pair_violation(cell_name, tech, layer, datatype, std::nullopt, rule, threshold,
                                    {&pieces[i], bool(convex[i])}, {&pieces[j], bool(convex[j])}))
            out.push_back(std::move(*v));
    });
    return out;
}

std::vector<Violation> check_min_spacing_cross(const library::Cell& cell, const tech::Technology& tech,
                                               uint16_t layer, uint16_t datatype, uint16_t other_layer,
                                               uint16_t other_datatype, const DRCRule& rule, uint32_t threshold) {
    // Gathering goes by layer number: with the same number on both sides
    // the two lists are the same shapes, and a shape is never its own
    // neighbour.
    const std::vector<PolygonF64> a = layer_polygon_f64s(cell, layer);
    if (layer == other_layer)
        return min_spacing_cross_of_polygons(a, a, true, cell.name, tech, layer, datatype, other_layer,
                                             other_datatype, rule, threshold);
    const std::vector<PolygonF64> b = layer_polygon_f64s(cell, other_layer);
    return min_spacing_cross_of_polygons(a, b, false, cell.name, tech, layer, datatype, other_layer, other_datatype,
                                         rule, threshold);
}

std::vector<Violation> min_spacing_cross_of_polygons(std::span<const PolygonF64> a_polys,
                                                     std::span<const PolygonF64> b_polys, bool same_list,
                                                     std::string_view cell_name, const tech::Technology& tech,
                                                     uint16_t layer, uint16_t datatype, uint16_t other_layer,
                                                     uint16_t other_datatype, const DRCRule& rule,
                                                     uint32_t threshold) {
    std::vector<Violation> out;
    // No union here: each polygon is its own region, so overlapping shapes are paired and reported
    // at distance 0.
    const auto regions = [](std::span<const PolygonF64> polys) {
        std::vector<PolygonWithHolesF64> r;
        r.reserve(polys.size());
        for (const PolygonF64& p : polys) r.push_back({p, {}});
        return r;
    };
    const std::vector<PolygonWithHolesF64> as = regions(a_polys);
    // With same_list, bs stays empty and b_side refers to as, so the regions and their convexity
    // are built once.
    const std::vector<PolygonWithHolesF64> bs = same_list ? std::vector<PolygonWithHolesF64>{} : regions(b_polys);
    const std::vector<PolygonWithHolesF64>& b_side = same_list ? as : bs;
    std::vector<char> ca(as.size()), cb(b_side.size());
    for (size_t i = 0; i < as.size(); ++i) ca[i] = is_plain_convex(as[i]);
    for (size_t j = 0; j < b_side.size(); ++j) cb[j] = is_plain_convex(b_side[j]);
    const ids::LayerId other{other_layer, other_datatype};
    for_candidate_pairs(as, b_side, threshold, false, [&](size_t i, size_t j) {
        // Only the diagonal is skipped: (i, j) and (j, i) are both measured, each reported from
        // its own A.
        if (same_list && i == j) return;
        if (auto v = pair_violation(cell_name, tech, layer, datatype, other, rule, threshold, {&as[i], bool(ca[i])},
                                    {&b_side[j], bool(cb[j])}))
            out.push_back(std::move(*v));
    });
    return out;
}

}  // namespace qel::drc::checks
