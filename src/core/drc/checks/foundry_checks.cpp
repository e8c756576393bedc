#include "drc/checks/foundry_checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "drc/checks/foundry_gaps.hpp"
#include "drc/checks/min_width.hpp"
#include "drc/checks/shared.hpp"
#include "geo/cluster_union.hpp"
#include "drc/checks/width_gauge.hpp"
#include "geo/offset.hpp"
#include "geo/pip.hpp"
#include "geo/polygon_with_holes.hpp"
#include "geo/region_distance.hpp"
#include "util/interruption.hpp"
#include "util/saturate.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc::checks {

using namespace qel::rules;

using geo::PolygonF64;
using geo::PolygonWithHolesF64;
using geo::Vector2;

namespace {

// Boolean results are exact to 2^-16 DBU; less material than this is none.
constexpr double kNoArea = 1e-6;

ViolationEdge edge_of(Vector2 from, Vector2 to) {
    return {util::round_to_i32(from.x), util::round_to_i32(from.y), util::round_to_i32(to.x), util::round_to_i32(to.y)};
}

double net_area(const std::vector<PolygonF64>& flat) {
    double a = 0.0;
    for (const PolygonF64& p : flat) a += p.signed_area();
    return a;
}

// The piece of a flat boolean result with the largest area (its outer).
PolygonF64 largest_piece(std::vector<PolygonF64> flat) {
    std::vector<PolygonWithHolesF64> regions = geo::group_polygons_with_holes(std::move(flat));
    size_t best = 0;
    for (size_t i = 1; i < regions.size(); ++i)
        if (std::fabs(regions[i].area()) > std::fabs(regions[best].area())) best = i;
    return regions.empty() ? PolygonF64() : std::move(regions[best].outer);
}

// The box of a region that is exactly an axis-parallel rectangle with
// integer corners.
std::optional<geo::AABB> axis_rectangle(const PolygonWithHolesF64& r) {
    const std::vector<Vector2>& v = r.outer.vertices();
    if (!r.holes.empty() || v.size() != 4) return std::nullopt;
    for (size_t i = 0; i < 4; ++i) {
        const Vector2 p = v[i], q = v[(i + 1) % 4];
        if (p.x != q.x && p.y != q.y) return std::nullopt;
        if (p.x != std::floor(p.x) || p.y != std::floor(p.y)) return std::nullopt;
    }
    const geo::AABB b = r.outer.aabb();
    if (b.max.x <= b.min.x || b.max.y <= b.min.y) return std::nullopt;
    return b;
}

// True when the region is an axis-parallel box (four corners, a fifth
// repeating the first allowed) with no hole.
bool is_box(const PolygonWithHolesF64& r) {
    std::span<const Vector2> v = r.outer.vertices();
    if (v.size() == 5 && v[4] == v[0]) v = v.first(4);
    if (!r.holes.empty() || v.size() != 4) return false;
    const bool first_along_x = v[0].y == v[1].y;
    for (size_t i = 0; i < 4; ++i) {
        const Vector2 p = v[i], q = v[(i + 1) % 4];
        const bool along_x = (i % 2 == 0) == first_along_x;
        if (!(along_x ? (p.y == q.y && p.x != q.x) : (p.x == q.x && p.y != q.y))) return false;
    }
    return true;
}

util::IndexBox index_box(const geo::AABB& b) { return {b.min.x, b.min.y, b.max.x, b.max.y}; }

std::vector<Violation> gap_violations(const std::vector<Gap>& gaps, std::string_view cell_name,
                                      const tech::Technology& tech, const DRCRule& rule,
                                      std::optional<ids::LayerId> other, bool notch) {
    std::vector<Violation> out;
    const ids::LayerId l = rule.scope.layer();
    const uint32_t t = rule.kind.threshold();
    const std::string label = tech.layer_label(l);
    for (const Gap& g : gaps) {
        std::string message =
            notch    ? fmt::format("notch {:.2f} DBU on layer {} (min {})", g.distance, label, t)
            : other  ? fmt::format("spacing {:.2f} DBU between layer {} and layer {} (min {})", g.distance, label,
                                   tech.layer_label(*other), t)
                     : fmt::format("spacing {:.2f} DBU on layer {} (min {})", g.distance, label, t);
        out.push_back(make_violation(cell_name, l.layer, l.datatype, other, rule, g.distance, double(t) - g.distance,
                                     edge_of(g.from, g.to), t, std::move(message)));
    }
    return out;
}

}  // namespace

namespace {

// The width check, fed the islands a cluster of touching shapes at a time.
class WidthJudge {
public:
    WidthJudge(std::string_view cell_name, const DRCRule& rule)
        : cell_name_(cell_name), rule_(rule), w_(rule.kind.threshold()) {}

    // The islands of one cluster of touching shapes, and its note.
    void cluster(std::span<const PolygonWithHolesF64> islands, ClusterNote note) {
        // Islands that are unions of boxes at least w wide both ways have a
        // square of the width through every point: the opening gives them
        // back and no probe from their outline meets the opposite one
        // closer than w (its normal crosses the outline's own box first),
        // so only their necks are searched.
        const bool wide = note.box_width >= double(w_);
        for (const PolygonWithHolesF64& island : islands) {
            point_.step();
            // A lone rectangle (most islands of a real layer) is as wide as
            // its shorter side, all along: no opening needed.
            if (const std::optional<geo::AABB> box = axis_rectangle(island)) {
                const double m = std::fmin(double(box->max.x) - box->min.x, double(box->max.y) - box->min.y);
                if (m < double(w_)) out_.push_back(finding(ViolationRegion{island.outer}, m));
                continue;
            }
            // A box of such a cluster is at least w wide both ways: nothing
            // in it is narrow, and its only facing sides are w apart or more.
            if (wide && is_box(island)) continue;
            // The parts too narrow for a square of the width (the opening
            // and the corner probe of the classic check), with the width
            // measured inside each; only a width really below the rule is a
            // finding (the mitred opening leaves slivers at oblique corners).
            // A lone box narrower than the width (one given with a closing
            // corner: the others are rectangles above) has its region built
            // directly, as the full procedure lists it.
            std::vector<PolygonF64> regions;
            const std::span<const PolygonWithHolesF64> one(&island, 1);
            std::optional<PolygonF64> direct;
            if (!wide && note.lone) direct = lone_thin_box_outline(island.outer, w_);
            std::vector<PolygonF64> found;
            if (direct) found.push_back(std::move(*direct));
            else if (!wide) found = check_min_width_regions(one, w_);
            if (!found.empty()) {
                const WidthGauge gauge(one, double(w_));
                for (PolygonWithHolesF64& r : geo::group_polygons_with_holes(std::move(found))) {
                    const double m = gauge.measure(r.outer);
                    if (!(m < double(w_))) continue;
                    regions.push_back(r.outer);
                    out_.push_back(finding(ViolationRegion{std::move(r.outer)}, m));
                }
            }
            shaped_.push_back(island);
            shaped_regions_.push_back(std::move(regions));
        }
        if (shaped_.size() >= kBatch) search_necks();
    }

    // Every island's regions, then the necks.
    std::vector<Violation> finish() {
        search_necks();
        out_.insert(out_.end(), std::make_move_iterator(necks_.begin()), std::make_move_iterator(necks_.end()));
        return std::move(out_);
    }

private:
    static constexpr size_t kBatch = 256;

    Violation finding(ViolationGeometry geometry, double m) const {
        const ids::LayerId l = rule_.scope.layer();
        return make_violation(cell_name_, l.layer, l.datatype, std::nullopt, rule_, m, double(w_) - m,
                              std::move(geometry), w_, fmt::format("measured width: {:.0f} DBU", m));
    }

    // Necks that a square still fits through from both sides: facing sides
    // closer than the width across the material, where the joint of two
    // offset blocks or a shifted wire's step narrows it. Each island's own
    // business, so they are searched a batch of islands at a time (only
    // islands that are no lone rectangle: a rectangle has no neck), and
    // reported after every island's regions.
    void search_necks() {
        for (const Gap& g : facing_gaps(shaped_, {}, true, double(w_), [](uint32_t i, uint32_t j) { return i == j; },
                                        GapSide::Material)) {
            const Vector2 mid = (g.from + g.to) * 0.5;
            const std::vector<PolygonF64>& mine = shaped_regions_[g.island_a];
            const bool covered = std::any_of(mine.begin(), mine.end(), [&](const PolygonF64& r) {
                return geo::point_in_polygon(r.vertices(), mid.x, mid.y, 1e-6);
            });
            if (!covered) necks_.push_back(finding(edge_of(g.from, g.to), g.distance));
        }
        shaped_.clear();
        shaped_regions_.clear();
    }

    std::string_view cell_name_;
    const DRCRule& rule_;
    uint32_t w_;
    std::vector<Violation> out_, necks_;
    std::vector<PolygonWithHolesF64> shaped_;
    std::vector<std::vector<PolygonF64>> shaped_regions_;
    util::InterruptPoint point_{16};
};

}  // namespace

std::vector<Violation> foundry_min_width(std::span<const PolygonF64> polygons, std::string_view cell_name,
                                         const DRCRule& rule) {
    WidthJudge judge(cell_name, rule);
    // The layer's islands as their clusters are united, never the whole
    // layer's at once.
    geo::for_each_touching_union_f64(
        polygons, [&](std::span<const uint32_t> members, std::vector<PolygonWithHolesF64>& islands) {
            judge.cluster(islands, cluster_note(polygons, members));
        });
    return judge.finish();
}

std::vector<Violation> foundry_min_width(const Islands& islands, std::string_view cell_name, const DRCRule& rule) {
    WidthJudge judge(cell_name, rule);
    const std::span<const PolygonWithHolesF64> all(islands.regions);
    uint32_t start = 0;
    for (size_t c = 0; c < islands.cluster_ends.size(); ++c) {
        const uint32_t end = islands.cluster_ends[c];
        judge.cluster(all.subspan(start, end - start), islands.notes[c]);
        start = end;
    }
    return judge.finish();
}

std::vector<Violation> foundry_min_spacing(std::span<const PolygonWithHolesF64> islands, std::string_view cell_name,
                                           const tech::Technology& tech, const DRCRule& rule) {
    const std::vector<Gap> gaps =
        facing_gaps(islands, {}, true, double(rule.kind.threshold()), [](uint32_t, uint32_t) { return true; });
    return gap_violations(gaps, cell_name, tech, rule, std::nullopt, false);
}

std::vector<Violation> foundry_min_notch(std::span<const PolygonWithHolesF64> islands, std::string_view cell_name,
                                         const tech::Technology& tech, const DRCRule& rule) {
    const std::vector<Gap> gaps =
        facing_gaps(islands, {}, true, double(rule.kind.threshold()), [](uint32_t i, uint32_t j) { return i == j; });
    return gap_violations(gaps, cell_name, tech, rule, std::nullopt, true);
}

std::vector<Violation> foundry_min_spacing_cross(std::span<const PolygonWithHolesF64> ia,
                                                 std::span<const PolygonWithHolesF64> ib, std::string_view cell_name,
                                                 const tech::Technology& tech, const DRCRule& rule) {
    const ids::LayerId l = rule.scope.layer(), o = *rule.scope.other();
    const double t = double(rule.kind.threshold());
    if (l.layer == o.layer) {
        // One material: the gaps between its islands (an island is one
        // piece of metal, whatever its datatypes).
        const std::vector<Gap> gaps = facing_gaps(ia, {}, true, t, [](uint32_t i, uint32_t j) { return i != j; });
        return gap_violations(gaps, cell_name, tech, rule, o, false);
    }
    // Islands in contact (overlapping or touching) are not measured
    // against each other; asked once per pair that has a gap.
    std::unordered_map<uint64_t, bool> apart;
    const auto keep = [&](uint32_t i, uint32_t j) {
        const uint64_t key = (uint64_t(i) << 32) | j;
        auto it = apart.find(key);
        if (it != apart.end()) return it->second;
        const geo::RegionDistance d = geo::region_distance(ia[i], ib[j], 1.0);
        const bool separate =
            d.kind == geo::RegionDistance::Kind::Separated || d.kind == geo::RegionDistance::Kind::Far;
        apart.emplace(key, separate);
        return separate;
    };
    return gap_violations(facing_gaps(ia, ib, false, t, keep), cell_name, tech, rule, o, false);
}

std::vector<Violation> foundry_min_enclosure(std::span<const PolygonWithHolesF64> outer,
                                             std::span<const PolygonWithHolesF64> inner, std::string_view cell_name,
                                             const tech::Technology& tech, const DRCRule& rule) {
    std::vector<Violation> out;
    if (inner.empty() || outer.empty()) return out;
    const ids::LayerId ol = rule.scope.layer(), il = *rule.scope.other();
    const uint32_t m = rule.kind.threshold();
    util::SpatialIndex index;
    {
        std::vector<util::SpatialIndex::Entry> entries;
        for (uint32_t k = 0; k < outer.size(); ++k) entries.push_back({index_box(outer[k].outer.aabb()), k});
        index.insert_many(entries);
    }
    const std::string inner_label = tech.layer_label(il), outer_label = tech.layer_label(ol);
    std::vector<uint32_t> hits;
    std::vector<PolygonWithHolesF64> near, shrunk;
    util::InterruptPoint point(16);
    for (const PolygonWithHolesF64& piece : inner) {
        point.step();
        hits.clear();
        index.query(index_box(piece.outer.aabb()), [&](uint32_t k) { hits.push_back(k); });
        if (hits.empty()) continue;
        std::sort(hits.begin(), hits.end());
        near.clear();
        for (uint32_t k : hits) near.push_back(outer[k]);
        const std::span<const PolygonWithHolesF64> subject(&piece, 1);
        // Inner material that meets no outer material is not the outer
        // layer's business.
        if (!(std::fabs(net_area(geo::intersection_regions_f64(subject, near))) > kNoArea)) continue;
        double actual = 0.0;
        std::vector<PolygonF64> outside = geo::difference_regions_f64(subject, near);
        std::vector<PolygonF64> residue;
        if (net_area(outside) > kNoArea) {
            residue = std::move(outside);  // sticks out: enclosed by nothing
        } else {
            shrunk.clear();
            for (const PolygonWithHolesF64& o : near)
                for (PolygonWithHolesF64& s :
                     geo::group_polygons_with_holes(geo::offset_with_holes_f64(o, -double(m))))
                    shrunk.push_back(std::move(s));
            residue = shrunk.empty() ? piece.contours() : geo::difference_regions_f64(subject, shrunk);
            if (!(net_area(residue) > kNoArea)) continue;
            // Inside the outer: the enclosure is the least distance from
            // the inner outline to the outer one. The mitred erosion also
            // takes the corners' diagonals; what is m or more away passes.
            actual = outline_distance(piece, near, double(m) + 2.0);
            if (!(actual < double(m))) continue;
        }
        out.push_back(make_violation(
            cell_name, ol.layer, ol.datatype, il, rule, actual, double(m) - actual,
            ViolationRegion{largest_piece(std::move(residue))}, m,
            fmt::format("inner layer {} enclosed by {:.2f} DBU on outer layer {} (min {})", inner_label, actual,
                        outer_label, m)));
    }
    return out;
}

std::vector<Violation> foundry_min_area(std::span<const PolygonWithHolesF64> islands, std::string_view cell_name,
                                        const tech::Technology& tech, const DRCRule& rule) {
    std::vector<Violation> out;
    const ids::LayerId l = rule.scope.layer();
    const uint64_t threshold = rule.kind.area_threshold();
    const uint32_t required = static_cast<uint32_t>(std::min<uint64_t>(threshold, UINT32_MAX));
    const std::string label = tech.layer_label(l);
    for (const PolygonWithHolesF64& island : islands) {
        const double area = std::fabs(island.area());
        if (!(area < double(threshold))) continue;
        out.push_back(make_violation(cell_name, l.layer, l.datatype, std::nullopt, rule, area,
                                     double(threshold) - area, ViolationRegion{island.outer}, required,
                                     fmt::format("area {:.0f} DBU² on layer {} (min {})", area, label, threshold)));
    }
    return out;
}

}  // namespace qel::drc::checks
