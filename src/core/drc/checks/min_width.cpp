#include "drc/checks/min_width.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <optional>
#include <utility>

#include "drc/checks/shared.hpp"
#include "drc/checks/width_gauge.hpp"
#include "geo/boolean_f64.hpp"
#include "geo/clipper_adapter.hpp"
#include "geo/offset.hpp"
#include "geo/opening.hpp"
#include "geo/pip.hpp"
#include "geo/touching_clusters.hpp"
#include "util/interruption.hpp"
#include "util/saturate.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc::checks {

using namespace qel::rules;

using geo::PolygonF64;
using geo::PolygonWithHolesF64;
using geo::Vector2;
using geo::is_union_ready;

WidthParams WidthParams::from_threshold(uint32_t threshold) {
    WidthParams p;
    p.w = static_cast<double>(threshold);
    p.eps = 0.0001 * p.w;
    p.half = 0.5 * p.w - p.eps;
    p.min_area = 0.01 * p.half * p.half;
    return p;
}

namespace {

PolygonWithHolesF64 as_region(const PolygonF64& p) { return PolygonWithHolesF64{p, {}}; }

std::vector<PolygonWithHolesF64> group(std::vector<PolygonF64>&& contours) {
    return geo::group_polygons_with_holes(std::move(contours));
}

// ---- edge-perpendicular probe ------------------------------------------

// How far along its two edges a convex corner of the ring is probed: as far
// as a square of side w set in the corner reaches (0 at other corners).
std::vector<double> corner_zones(const std::vector<Vector2>& ring, double w) {
    const size_t n = ring.size();
    std::vector<double> zone(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const Vector2 a = ring[i] - ring[(i + n - 1) % n];
        const Vector2 b = ring[(i + 1) % n] - ring[i];
        const double c = a.cross(b);
        if (c <= 1e-8) continue;
        const double theta = std::atan2(c, a.dot(b));
        const double alpha = std::numbers::pi - theta;
        const double sh = std::sin(alpha / 2.0);
        if (sh > 1e-9) zone[i] = w / sh;
    }
    return zone;
}

// The probe's sample step along an edge, for the rule width w.
double sample_step(double w) { return std::clamp(w / 4.0, 2.0, 16.0); }

// Where a run of narrow samples that begins with the edge's first sample
// `first` starts: the bisection towards the edge's start, every midpoint
// narrow.
double run_start(double first) {
    double lo = 0.0, hi = first;
    while (std::fabs(hi - lo) > 0.1) hi = 0.5 * (lo + hi);
    return hi;
}

struct Edge {
    Vector2 start, dir;
    double min_x, min_y, max_x, max_y;
};

class Prober {
public:
    // rings: each wound so that the left normal of every edge points into
    // the material (outer counter-clockwise, holes clockwise).
    Prober(std::vector<std::vector<Vector2>> rings, double w) : rings_(std::move(rings)), w_(w) {
        for (const auto& ring : rings_) {
            const size_t n = ring.size();
            for (size_t i = 0; i < n; ++i) {
                const Vector2 a = ring[i], b = ring[(i + 1) % n];
                edges_.push_back({a, b - a, std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                                  std::fmax(a.y, b.y)});
            }
        }
        if (edges_.size() > kIndexFrom) {
            std::vector<util::SpatialIndex::Entry> entries;
            entries.reserve(edges_.size());
            for (size_t i = 0; i < edges_.size(); ++i) {
                const Edge& e = edges_[i];
                entries.push_back({{util::floor_to_i32(e.min_x), util::floor_to_i32(e.min_y),
                                    util::ceil_to_i32(e.max_x), util::ceil_to_i32(e.max_y)},
                                   static_cast<uint32_t>(i)});
            }
            index_.insert_many(entries);
        }
    }

    // thin: leave out the samples inside straight axis-parallel runs (see
    // emit_strip).
    // When the strips (as drawn before any thinning: the same count thinned
    // or not) come to more than coarse_from points, they
    // are made again, coarse (see emit_coarse_strip), and `coarse` is set:
    // their union is then a large one.
    std::vector<PolygonF64> strips(double r, bool thin, size_t coarse_from, bool& coarse) {
        coarse_ = false;
        std::vector<PolygonF64> out;
        if (sample_all(r, thin, coarse_from, out)) return out;
        coarse_ = true;
        out.clear();
        sample_all(r, thin, SIZE_MAX, out);
        coarse = true;
        return out;
    }

private:
    // False as soon as the strips come to more than `budget` points.
    bool sample_all(double r, bool thin, size_t budget, std::vector<PolygonF64>& out) {
        const double s = sample_step(w_);
        size_t edge_id = 0;
        raw_points_ = 0;
        util::InterruptPoint point(64);
        for (const auto& ring : rings_) {
            const size_t n = ring.size();
            const std::vector<double> zone = corner_zones(ring, w_);
            for (size_t k = 0; k < n; ++k, ++edge_id) {
                point.step();
                probe_edge(edges_[edge_id], zone[k], zone[(k + 1) % n], s, r, thin, out);
                if (raw_points_ > budget) return false;
            }
        }
        return true;
    }

    static constexpr size_t kIndexFrom = 32;

    void probe_edge(const Edge& e, double z_start, double z_end, double s, double r, bool thin,
                    std::vector<PolygonF64>& out) {
        const double len = e.dir.length();
        if (len < 1e-9) return;
        // Sample positions from the two corner zones.
        samples_.clear();
        if (z_start > s / 2) {
            const double stop = std::fmin(z_start, len - s / 4);
            for (double t = s / 2; t <= stop; t += s) samples_.push_back(t);
        }
        if (z_end > s / 2) {
            const double t0 = std::fmax(len - z_end, s / 2);
            for (double t = t0; t <= len - s / 4; t += s) samples_.push_back(t);
        }
        if (samples_.empty()) return;
        u_ = e.dir * (1.0 / len);
        n_ = {-u_.y, u_.x};
        start_ = e.start;
        gather_candidates(e);
        narrow_.resize(samples_.size());
        for (size_t i = 0; i < samples_.size(); ++i) narrow_[i] = is_narrow(probe(samples_[i]));
        for (size_t i = 0; i < samples_.size();) {
            if (!narrow_[i]) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j + 1 < samples_.size() && narrow_[j + 1]) ++j;
            // Refine both ends by bisection (a narrow midpoint moves the
            // boundary outward).
            double lo = i == 0 ? 0.0 : samples_[i - 1], hi = samples_[i];
            while (std::fabs(hi - lo) > 0.1) {
                const double mid = 0.5 * (lo + hi);
                (is_narrow(probe(mid)) ? hi : lo) = mid;
            }
            const double a = hi;
            lo = samples_[j];
            hi = j + 1 < samples_.size() ? samples_[j + 1] : len;
            while (std::fabs(hi - lo) > 0.1) {
                const double mid = 0.5 * (lo + hi);
                (is_narrow(probe(mid)) ? lo : hi) = mid;
            }
            const double b = lo;
            if (coarse_) emit_coarse_strip(a, b, r, out);
            else emit_strip(a, b, r, thin, out);
            i = j + 1;
        }
    }

    void gather_candidates(const Edge& e) {
        const double g = w_ + 2.0;
        const double qx0 = e.min_x - g, qy0 = e.min_y - g, qx1 = e.max_x + g, qy1 = e.max_y + g;
        candidates_.clear();
        const auto consider = [&](size_t id) {
            const Edge& c = edges_[id];
            if (c.min_x > qx1 || c.max_x < qx0 || c.min_y > qy1 || c.max_y < qy0) return;
            const Vector2 p0 = c.start, p1 = c.start + c.dir;
            if ((p0 - start_).dot(n_) < 0 && (p1 - start_).dot(n_) < 0) return;
            candidates_.push_back(id);
        };
        if (edges_.size() > kIndexFrom) {
            index_.query({util::floor_to_i32(qx0), util::floor_to_i32(qy0), util::ceil_to_i32(qx1),
                          util::ceil_to_i32(qy1)},
                         [&](uint32_t id) { consider(id); });
            // Scan order is edge order, as in a plain scan.
            std::sort(candidates_.begin(), candidates_.end());
        } else {
            for (size_t id = 0; id < edges_.size(); ++id) consider(id);
        }
    }

    double probe(double t) const { return probe_hit(t).first; }

    // The distance along the normal at t and the candidate met there
    // (SIZE_MAX: none).
    std::pair<double, size_t> probe_hit(double t) const {
        const Vector2 origin = start_ + u_ * t + n_ * 0.0001;
        double best = INFINITY;
        size_t hit = SIZE_MAX;
        for (size_t id : candidates_) {
            const Edge& c = edges_[id];
            const double nd = n_.cross(c.dir);
            if (std::fabs(nd) < 1e-12) continue;
            const Vector2 qo = c.start - origin;
            const double h = qo.cross(c.dir) / nd;
            const double lambda = qo.cross(n_) / nd;
            if (h > 1e-6 && h <= w_ + 2.0 && lambda >= -1e-9 && lambda <= 1.0 + 1e-9 && h < best) {
                best = h;
                hit = id;
            }
        }
        return {best, hit};
    }

    bool is_narrow(double distance) const { return distance + 0.0001 < w_ - 1e-6; }

    // A strip sampled every r along the edge: its base on the edge, its far
    // side where each sample's normal meets the opposite outline.
    //
    // When the strip only goes on into a union (thin), the samples strictly
    // inside a run of three or more that share their x (or their y) are left
    // out: such a run is a straight line in the union's integer coordinates
    // as well (equal doubles scale to equal integers), where the boolean
    // engine drops its inner points before anything else, so the union is
    // the same. Along an axis-parallel edge facing an axis-parallel outline
    // (the rule on real layouts) a strip of hundreds of samples becomes four
    // points.
    void emit_strip(double a, double b, double r, bool thin, std::vector<PolygonF64>& out) const {
        std::vector<Vector2> base, far;
        const bool steps = thin && find_steps(a, b, r);
        double d = INFINITY;
        size_t next_step = 0;
        const auto probed = [&](size_t k) {
            return next_step < step_samples_.size() && step_samples_[next_step] == k;
        };
        for (size_t k = 0;; ++k) {
            const double t = a + static_cast<double>(k) * r;
            if (!(t <= b + r / 2)) break;
            if (!steps || probed(k)) {
                d = probe(t);
                next_step += steps;
            } else if (!probed(k + 1) && a + static_cast<double>(k + 1) * r <= b + r / 2) {
                // Between two samples with the same answer: inside a straight
                // run of both chains, which thinning drops.
                raw_points_ += 2 * is_narrow(d);
                continue;
            }
            if (!is_narrow(d)) continue;
            raw_points_ += 2;
            const Vector2 p = start_ + u_ * t;
            base.push_back(p);
            far.push_back(p + n_ * (d + 0.0001));
        }
        if (base.size() < 2) return;
        if (thin) {
            drop_straight_run_insides(base);
            drop_straight_run_insides(far);
        }
        base.insert(base.end(), far.rbegin(), far.rend());
        out.emplace_back(std::move(base), geo::PolygonKind::Unclassified);
    }

    // The strip of a large region: sampled every r as emit_strip does, but
    // of each run of samples that meet the same candidate only the run's
    // ends are kept. Both sides of such a run are straight (the base on the
    // edge, the far side on the candidate), so the strip covers the same
    // region with a handful of points where a slanted edge (a comb's
    // tooth) would give two per sample: the union of thousands of such
    // strips is then linear in the teeth, not in the samples.
    //
    // The samples between two that meet the same candidate and are both
    // narrow are skipped when no candidate's end projects between them:
    // which candidates a sample's normal crosses changes only where a
    // candidate's end passes, and the distance to each is linear in t, so
    // the nearest one (outlines do not cross) and its narrowness hold
    // throughout: those samples would be the inside of a run.
    void emit_coarse_strip(double a, double b, double r, std::vector<PolygonF64>& out) const {
        struct Sample {
            double t, d;
            size_t hit;
        };
        ends_.clear();
        for (size_t id : candidates_) {
            const Edge& c = edges_[id];
            ends_.push_back((c.start - start_).dot(u_));
            ends_.push_back((c.start + c.dir - start_).dot(u_));
        }
        std::sort(ends_.begin(), ends_.end());
        const auto end_between = [&](double t0, double t1) {
            const auto it = std::upper_bound(ends_.begin(), ends_.end(), t0 - 1e-6);
            return it != ends_.end() && *it < t1 + 1e-6;
        };
        size_t count = 0;
        while (a + static_cast<double>(count) * r <= b + r / 2) ++count;
        std::vector<Sample> run;
        const auto take = [&](size_t k, double d, size_t hit) {
            const double t = a + static_cast<double>(k) * r;
            if (!is_narrow(d)) return;
            // Inside a run of one candidate: the middle sample is dropped.
            if (run.size() >= 2 && run[run.size() - 1].hit == hit && run[run.size() - 2].hit == hit)
                run.back() = {t, d, hit};
            else
                run.push_back({t, d, hit});
        };
        constexpr size_t kStride = 16;
        size_t k = 0;
        std::pair<double, size_t> here = count ? probe_hit(a) : std::pair<double, size_t>{};
        while (k < count) {
            take(k, here.first, here.second);
            const size_t far = std::min(k + kStride, count - 1);
            if (far == k) break;
            const double t0 = a + static_cast<double>(k) * r, t1 = a + static_cast<double>(far) * r;
            const std::pair<double, size_t> there = probe_hit(t1);
            if (!(there.second == here.second && is_narrow(here.first) && is_narrow(there.first) &&
                  !end_between(t0, t1))) {
                for (size_t j = k + 1; j < far; ++j) {
                    const auto [d, hit] = probe_hit(a + static_cast<double>(j) * r);
                    take(j, d, hit);
                }
            }
            k = far;
            here = there;
        }
        if (run.size() < 2) return;
        std::vector<Vector2> ring;
        ring.reserve(2 * run.size());
        for (const Sample& p : run) ring.push_back(start_ + u_ * p.t);
        for (auto it = run.rbegin(); it != run.rend(); ++it) ring.push_back(start_ + u_ * it->t + n_ * (it->d + 0.0001));
        out.emplace_back(std::move(ring), geo::PolygonKind::Unclassified);
    }

    // Along an axis-parallel edge whose every candidate is axis-parallel
    // too, the probe's answer is a step function of t: a candidate parallel
    // to the edge is met at one and the same distance (the doubles involved
    // do not depend on t: the edge's direction has an exact zero), one
    // along the normal never, and which candidates are met changes only
    // where a candidate's end passes. Then the samples next to each such
    // place (two either side, far more than the rounding of the estimate)
    // are probed, and every other sample repeats the answer of the sample
    // before it. False (probe every sample) for any other edge.
    bool find_steps(double a, double b, double r) const {
        const bool vertical = u_.x == 0.0, horizontal = u_.y == 0.0;
        if (!vertical && !horizontal) return false;
        step_samples_.assign({0});
        const double samples = std::floor((b + r / 2 - a) / r);
        for (size_t id : candidates_) {
            const Edge& c = edges_[id];
            if (vertical ? c.dir.y == 0.0 : c.dir.x == 0.0) continue;  // along the normal: never met
            if (vertical ? c.dir.x != 0.0 : c.dir.y != 0.0) return false;
            // Where the normal passes the candidate's ends: lambda, linear in
            // t, at 0 and 1.
            const auto lambda = [&](double t) {
                const Vector2 origin = start_ + u_ * t + n_ * 0.0001;
                const double nd = n_.cross(c.dir);
                return (c.start - origin).cross(n_) / nd;
            };
            const double l0 = lambda(a), l1 = lambda(a + r);
            if (l1 == l0) return false;
            for (const double bound : {0.0, 1.0}) {
                const double k = std::floor((bound - l0) / (l1 - l0));
                if (!(k > -3.0)) continue;
                if (k > samples + 2.0) continue;
                for (double j = std::max(k - 2.0, 0.0); j <= k + 3.0 && j <= samples; j += 1.0)
                    step_samples_.push_back(static_cast<size_t>(j));
            }
        }
        std::sort(step_samples_.begin(), step_samples_.end());
        step_samples_.erase(std::unique(step_samples_.begin(), step_samples_.end()), step_samples_.end());
        return true;
    }

    static void drop_straight_run_insides(std::vector<Vector2>& chain) {
        if (chain.size() < 3) return;
        size_t kept = 1;
        for (size_t i = 1; i + 1 < chain.size(); ++i) {
            const Vector2 p = chain[kept - 1], q = chain[i], n = chain[i + 1];
            const bool straight = (p.x == q.x && q.x == n.x) || (p.y == q.y && q.y == n.y);
            if (!straight) chain[kept++] = q;
        }
        chain[kept++] = chain.back();
        chain.resize(kept);
    }

    std::vector<std::vector<Vector2>> rings_;
    double w_;
    std::vector<Edge> edges_;
    util::SpatialIndex index_;
    std::vector<double> samples_;
    std::vector<char> narrow_;
    std::vector<size_t> candidates_;
    mutable std::vector<size_t> step_samples_;
    Vector2 u_, n_, start_;
    bool coarse_ = false;
    mutable std::vector<double> ends_;
    mutable size_t raw_points_ = 0;  // two per narrow sample of emit_strip
};

std::vector<std::vector<Vector2>> material_left_rings(const PolygonWithHolesF64& region) {
    std::vector<std::vector<Vector2>> rings;
    rings.push_back(region.outer.to_ccw());
    for (const PolygonF64& h : region.holes) {
        std::vector<Vector2> c = h.vertices();
        if (h.signed_area() > 0) std::reverse(c.begin(), c.end());
        rings.push_back(std::move(c));
    }
    return rings;
}

bool region_contains_all(const PolygonWithHolesF64& region, const PolygonF64& piece) {
    // With holes the shortcut would need a strict test against each hole;
    // the clip below is exact either way.
    if (!region.holes.empty()) return false;
    const auto& ring = region.outer.vertices();
    for (const Vector2& v : piece.vertices())
        if (!geo::point_in_polygon(ring, v.x, v.y, 1e-6)) return false;
    return true;
}

std::vector<PolygonF64> union_of(const std::vector<PolygonF64>& polys) {
    std::vector<PolygonWithHolesF64> regions;
    regions.reserve(polys.size());
    for (const PolygonF64& p : polys)
        if (is_union_ready(p)) regions.push_back(as_region(p));
    // A strip may run either way round; as a region of its own it is solid.
    for (PolygonWithHolesF64& r : regions)
        if (r.outer.signed_area() < 0) r.outer = PolygonF64(r.outer.to_ccw(), geo::PolygonKind::Unclassified);
    return geo::union_regions_f64(regions);
}

// ---- large regions ------------------------------------------------------

size_t vertex_count(const PolygonWithHolesF64& r) {
    size_t n = r.outer.vertices().size();
    for (const PolygonF64& h : r.holes) n += h.vertices().size();
    return n;
}

// Unions of more points than the boolean engine's tiling threshold (and
// clips to a region of more) go through the tiled overlay: one scanline
// pass over a comb of thousands of teeth crosses every tooth at once, and
// the engine's strictly-simple pass is quadratic in the points of a
// contour. Same region; contour order and splitting are the tiled fill's
// own.

std::vector<PolygonF64> tiled_overlay(const geo::clipper::F64Contours& a, const geo::clipper::F64Contours& b,
                                      geo::clipper::BoolOp op) {
    std::vector<PolygonF64> out;
    for (auto& c : geo::clipper::overlay_f64_wound_tiled(a, b, op))
        out.emplace_back(std::move(c), geo::PolygonKind::Unclassified);
    return out;
}

// The strips of a large region, united and clipped to it: the united
// strips (winding 1), the region (winding 1) and a box round both turned
// clockwise (winding -1 everywhere) are filled together; the sum is
// positive exactly where a strip meets the material. (A fill of one list
// of contours is the tiled overlay's plainest path.)
std::vector<PolygonF64> merge_strips_tiled(const PolygonWithHolesF64& region, const std::vector<PolygonF64>& strips) {
    geo::clipper::F64Contours a;
    a.reserve(strips.size());
    for (const PolygonF64& s : strips)
        if (is_union_ready(s)) a.push_back(s.to_ccw());
    if (a.empty()) return {};
    geo::clipper::F64Contours all;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const PolygonF64& p : tiled_overlay(a, {}, geo::clipper::BoolOp::UnionSubject)) {
        for (const Vector2& v : p.vertices()) {
            x0 = std::fmin(x0, v.x), y0 = std::fmin(y0, v.y), x1 = std::fmax(x1, v.x), y1 = std::fmax(y1, v.y);
        }
        all.push_back(p.vertices());
    }
    if (all.empty()) return {};
    const size_t strips_end = all.size();
    geo::append_wound(region, all);
    // The box holds the region too: outside it the region alone would count.
    for (size_t i = strips_end; i < all.size(); ++i)
        for (const Vector2& v : all[i])
            x0 = std::fmin(x0, v.x), y0 = std::fmin(y0, v.y), x1 = std::fmax(x1, v.x), y1 = std::fmax(y1, v.y);
    all.push_back({{x0 - 1, y0 - 1}, {x0 - 1, y1 + 1}, {x1 + 1, y1 + 1}, {x1 + 1, y0 - 1}});
    std::vector<PolygonF64> out = tiled_overlay(all, {}, geo::clipper::BoolOp::UnionSubject);
    std::erase_if(out, [](const PolygonF64& p) { return !(std::fabs(p.signed_area()) > 1.0); });
    return out;
}

std::vector<PolygonF64> merge_strips(const PolygonWithHolesF64& region, std::vector<PolygonF64> strips) {
    std::vector<PolygonF64> merged;
    if (strips.size() == 1) {
        merged = union_of(strips);
    } else if (strips.size() > 1) {
        // Strips whose boxes touch (transitively) are united together.
        std::vector<geo::AABB> boxes;
        boxes.reserve(strips.size());
        for (const PolygonF64& s : strips) boxes.push_back(s.aabb());
        for (const std::span<const uint32_t> g : geo::touching_clusters(boxes)) {
            if (g.size() == 1) {
                merged.push_back(strips[g[0]]);
                continue;
            }
            std::vector<PolygonF64> members;
            for (uint32_t i : g) members.push_back(strips[i]);
            for (PolygonF64& p : union_of(members)) merged.push_back(std::move(p));
        }
    }
    std::vector<PolygonF64> out;
    const std::span<const PolygonWithHolesF64> clip_region(&region, 1);
    for (PolygonF64& piece : merged) {
        if (region_contains_all(region, piece)) {
            if (std::fabs(piece.signed_area()) > 1.0) out.push_back(std::move(piece));
            continue;
        }
        if (!is_union_ready(piece)) continue;
        PolygonWithHolesF64 solid = as_region(piece);
        if (solid.outer.signed_area() < 0) solid.outer = PolygonF64(piece.to_ccw(), geo::PolygonKind::Unclassified);
        for (PolygonF64& c : geo::intersection_regions_f64(std::span<const PolygonWithHolesF64>(&solid, 1), clip_region))
            if (std::fabs(c.signed_area()) > 1.0) out.push_back(std::move(c));
    }
    return out;
}

std::vector<PolygonF64> probe_region(const PolygonWithHolesF64& region, bool merge, double w, double r,
                                     bool thin = false, size_t tiled_from = SIZE_MAX) {
    Prober prober(material_left_rings(region), w);
    // Strips that go on into a union may be thinned (those of a large union
    // to their run ends); the raw ones are a result of their own.
    bool large = false;
    std::vector<PolygonF64> strips = prober.strips(r, merge && thin, merge ? tiled_from : SIZE_MAX, large);
    if (!merge) {
        std::erase_if(strips, [](const PolygonF64& p) { return !(std::fabs(p.signed_area()) > 1.0); });
        return strips;
    }
    if (large || vertex_count(region) > tiled_from) return merge_strips_tiled(region, strips);
    return merge_strips(region, std::move(strips));
}

}  // namespace

std::vector<PolygonF64> edge_perp_violations_impl(const PolygonF64& polygon, bool merge, double w,
                                                  double resolution) {
    return probe_region(as_region(polygon), merge, w, resolution);
}

namespace {

// thin: strips may be thinned (the findings are the same). Unions of more
// than tiled_from points go through the tiled overlay, thinned or not.
std::vector<PolygonF64> width_regions(std::span<const PolygonWithHolesF64> regions, uint32_t threshold, bool thin,
                                      size_t tiled_from = geo::clipper::kTiledOffsetVertices) {
    const WidthParams prm = WidthParams::from_threshold(threshold);
    if (prm.reports_nothing()) return {};
    std::vector<PolygonWithHolesF64> candidates;
    for (const PolygonWithHolesF64& region : regions) {
        if (region.outer.signed_area() == 0) continue;
        for (PolygonWithHolesF64& c : geo::opening_losses(region, prm.half, prm.eps, prm.min_area))
            candidates.push_back(std::move(c));
        for (PolygonF64& p : probe_region(region, true, prm.w, 1.0, thin, tiled_from)) {
            PolygonWithHolesF64 c = as_region(p);
            if (c.outer.signed_area() < 0) c.outer = PolygonF64(p.to_ccw(), geo::PolygonKind::Unclassified);
            candidates.push_back(std::move(c));
        }
    }
    std::erase_if(candidates, [&](const PolygonWithHolesF64& c) {
        if (!(std::fabs(c.area()) > prm.min_area)) return true;
        if (!is_union_ready(c.outer)) return true;
        return !std::all_of(c.holes.begin(), c.holes.end(), [](const PolygonF64& h) { return is_union_ready(h); });
    });
    if (candidates.empty()) return {};
    std::vector<PolygonF64> pieces;
    size_t points = 0;
    for (const PolygonWithHolesF64& c : candidates) points += vertex_count(c);
    if (points > tiled_from) {
        geo::clipper::F64Contours all;
        for (const PolygonWithHolesF64& c : candidates) geo::append_wound(c, all);
        pieces = tiled_overlay(all, {}, geo::clipper::BoolOp::UnionSubject);
    } else {
        pieces = geo::union_regions_f64(candidates);
    }
    std::erase_if(pieces, [&](const PolygonF64& p) { return !(std::fabs(p.signed_area()) > prm.min_area); });
    return pieces;
}

std::vector<PolygonF64> width_regions_of_polygons(std::span<const PolygonF64> polygons, uint32_t threshold,
                                                  bool thin,
                                                  size_t tiled_from = geo::clipper::kTiledOffsetVertices) {
    std::vector<PolygonWithHolesF64> regions;
    regions.reserve(polygons.size());
    for (const PolygonF64& p : polygons) regions.push_back(as_region(p));
    return width_regions(regions, threshold, thin, tiled_from);
}

}  // namespace

std::vector<PolygonF64> check_min_width_regions(std::span<const PolygonWithHolesF64> regions, uint32_t threshold) {
    return width_regions(regions, threshold, true);
}

std::vector<PolygonF64> check_min_width_poly(std::span<const PolygonF64> polygons, uint32_t threshold) {
    return width_regions_of_polygons(polygons, threshold, true);
}

std::vector<PolygonF64> check_min_width_poly_tiled_from(std::span<const PolygonF64> polygons, uint32_t threshold,
                                                        size_t tiled_from) {
    return width_regions_of_polygons(polygons, threshold, true, tiled_from);
}

std::vector<PolygonF64> check_min_width_poly_repair_unioned(std::span<const PolygonF64> polygons,
                                                            uint32_t threshold) {
    const WidthParams prm = WidthParams::from_threshold(threshold);
    if (prm.reports_nothing()) return {};
    const double r = std::fmax(prm.w / 8.0, 1.0);
    std::vector<PolygonF64> strips;
    for (const PolygonF64& p : polygons) {
        if (p.signed_area() == 0) continue;
        for (PolygonF64& s : probe_region(as_region(p), false, prm.w, r)) strips.push_back(std::move(s));
    }
    if (strips.empty()) return {};
    return union_of(strips);
}

std::vector<Violation> check_min_width(const library::Cell& cell, uint16_t layer, uint16_t datatype,
                                       const DRCRule& rule, uint32_t threshold) {
    std::vector<geo::Shape> shapes;
    for_each_layer_shape(cell, layer, [&](const geo::Shape& s) { shapes.push_back(s); });
    return min_width_of_shapes(shapes, cell.name, layer, datatype, rule, threshold);
}

namespace {

// The sides of a shape that is an axis-aligned box: a rectangle, or a
// polygon of four corners (a fifth repeating the first allowed) whose edges
// run alternately along x and y. Anything else: nullopt.
std::optional<std::pair<int64_t, int64_t>> box_sides(const geo::Shape& s) {
    if (const geo::Rectangle* r = s.rectangle()) {
        const geo::AABB b = r->aabb();
        return std::pair{std::abs(int64_t(b.max.x) - b.min.x), std::abs(int64_t(b.max.y) - b.min.y)};
    }
    const geo::Polygon* p = s.polygon();
    if (!p) return std::nullopt;
    std::span<const geo::Vertex> v = p->vertices();
    if (v.size() == 5 && v[4] == v[0]) v = v.first(4);
    if (v.size() != 4) return std::nullopt;
    bool along_x = v[0].y == v[1].y;
    for (size_t i = 0; i < 4; ++i, along_x = !along_x) {
        const geo::Vertex a = v[i], b = v[(i + 1) % 4];
        const bool ok = along_x ? (a.y == b.y && a.x != b.x) : (a.x == b.x && a.y != b.y);
        if (!ok) return std::nullopt;
    }
    const geo::Vertex a = v[0], c = v[2];
    return std::pair{std::abs(int64_t(c.x) - a.x), std::abs(int64_t(c.y) - a.y)};
}

// A box whose both sides reach the threshold is wide everywhere, and so is
// any union of such boxes: every point of it lies in a member box, which
// holds a threshold-sized square through the point. The opening gives the
// union back, no probe from its outline meets an opposite outline closer
// than the threshold (a normal into the material crosses the member box the
// outline belongs to first), and nothing is reported.
bool is_wide_box(const geo::Shape& s, uint32_t threshold) {
    const auto sides = box_sides(s);
    return sides && sides->first >= int64_t(threshold) && sides->second >= int64_t(threshold);
}

// The finding of a lone axis-aligned box narrower than the threshold,
// computed without the boolean work, as the full procedure gives it: the
// opening takes the whole box (no disc of the half width fits), the probe
// strips of the long edges facing each other span the box less a first
// step at the start of each edge (the bisection from the edge's first
// sample), and the unions keep of their ends the points at that step from
// the corners along the right edge (strips across x; the left edge too
// when the box is narrow both ways) and the top edge (strips across y),
// the outline listed as the boolean engine lists it.
// A corner given twice (a closing vertex) is an edge of no length: its
// corner is not probed, and the edge that starts there has its first
// sample further in. The tests compare it with the full procedure on sizes
// up to 600, every corner listing and off-grid positions.
//
// nullopt, for the full procedure, wherever that account is not known to
// hold exactly: small thresholds (the probe's step floor), large ones (the
// opening's margin below 2 half), sides next to the length a probed edge
// needs for a sample, strips near the smallest area kept, coordinates
// where double rounding reaches the boolean engine's grid.
struct BoxFinding {
    PolygonF64 outline;
    double width;
};

// The box check of box_sides on float corners, which must be integers.
bool is_integer_box(const PolygonF64& polygon) {
    std::span<const Vector2> v = polygon.vertices();
    if (v.size() == 5 && v[4] == v[0]) v = v.first(4);
    if (v.size() != 4) return false;
    for (const Vector2& c : v)
        if (!(c.x == std::floor(c.x) && c.y == std::floor(c.y))) return false;
    bool along_x = v[0].y == v[1].y;
    for (size_t i = 0; i < 4; ++i, along_x = !along_x) {
        const Vector2 a = v[i], b = v[(i + 1) % 4];
        const bool ok = along_x ? (a.y == b.y && a.x != b.x) : (a.x == b.x && a.y != b.y);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<PolygonF64> lone_thin_box_outline(const PolygonF64& box, uint32_t threshold) {
    if (threshold < 16 || threshold > 4096) return std::nullopt;
    if (!is_integer_box(box)) return std::nullopt;
    const geo::AABB b = box.aabb();
    constexpr int64_t kReach = int64_t{1} << 26;
    for (const int64_t c : {int64_t(b.min.x), int64_t(b.min.y), int64_t(b.max.x), int64_t(b.max.y)})
        if (c < -kReach || c > kReach) return std::nullopt;
    const int64_t t = threshold, sx = int64_t(b.max.x) - b.min.x, sy = int64_t(b.max.y) - b.min.y;
    const bool across_x = sx < t, across_y = sy < t;
    if (!across_x && !across_y) return std::nullopt;
    const WidthParams prm = WidthParams::from_threshold(threshold);
    const double step = sample_step(prm.w);
    // A probed edge has samples from 3/4 of a step on; strips must clear
    // the kept-area floors with room to spare.
    const auto probed = [&](int64_t along, int64_t across) {
        return double(along) >= 0.75 * step + 1.0 &&
               double(across) * double(along - 2) > 2.0 * std::max(prm.min_area, 1.0) + 2.0;
    };
    if (across_x && !probed(sy, sx)) return std::nullopt;
    if (across_y && !probed(sx, sy)) return std::nullopt;
    // The first step of each side's edge (by the way it runs round the
    // counter-clockwise ring: right edge up, top edge left, ...).
    const std::vector<Vector2> ring = box.to_ccw();
    const std::vector<double> zone = corner_zones(ring, prm.w);
    double right = NAN, top = NAN, left = NAN, bottom = NAN;
    const size_t n = ring.size();
    for (size_t k = 0; k < n; ++k) {
        const Vector2 d = ring[(k + 1) % n] - ring[k];
        const double len = d.length();
        if (len < 1e-9) continue;
        const double z_start = zone[k], z_end = zone[(k + 1) % n];
        // The edge's first sample, as the probe places it.
        double first;
        if (z_start > step / 2) first = step / 2;
        else if (z_end > step / 2) first = std::fmax(len - z_end, step / 2);
        else return std::nullopt;
        const double a = run_start(first);
        (d.y > 0 ? right : d.x < 0 ? top : d.y < 0 ? left : bottom) = a;
    }
    if (std::isnan(right) || std::isnan(top) || std::isnan(left) || std::isnan(bottom)) return std::nullopt;
    const double x0 = b.min.x, y0 = b.min.y, x1 = b.max.x, y1 = b.max.y;
    // A point where a strip ends: on the boolean engine's grid.
    const auto grid = [](double v) {
        return static_cast<double>(std::llround(v * geo::clipper::kFloatScale)) / geo::clipper::kFloatScale;
    };
    right = grid(y0 + right) - y0;
    top = x1 - grid(x1 - top);
    left = y1 - grid(y1 - left);
    bottom = grid(x0 + bottom) - x0;
    std::vector<Vector2> v;
    if (across_x && across_y)
        v = {{x0, y1 - left}, {x0, y0 + right}, {x0, y0}, {x1, y0}, {x1, y0 + right},
             {x1, y1 - left}, {x1, y1}, {x1 - top, y1}, {x0 + bottom, y1}, {x0, y1}};
    else if (across_x)
        v = {{x1, y0 + right}, {x1, y1 - left}, {x1, y1}, {x0, y1}, {x0, y0}, {x1, y0}};
    else
        v = {{x0, y0}, {x1, y0}, {x1, y1}, {x1 - top, y1}, {x0 + bottom, y1}, {x0, y1}};
    return PolygonF64(std::move(v), geo::PolygonKind::Unclassified);
}

namespace {

std::optional<BoxFinding> lone_thin_box_finding(const geo::Shape& s, uint32_t threshold) {
    const geo::Polygon* p = s.polygon();
    if (!p || !box_sides(s)) return std::nullopt;
    std::optional<PolygonF64> outline = lone_thin_box_outline(PolygonF64::from_polygon(*p), threshold);
    if (!outline) return std::nullopt;
    const geo::AABB b = p->aabb();
    const int64_t sx = int64_t(b.max.x) - b.min.x, sy = int64_t(b.max.y) - b.min.y;
    return BoxFinding{std::move(*outline), double(std::min(sx, sy))};
}

std::vector<Violation> width_of_shapes(std::span<const geo::Shape> shapes, std::string_view cell_name,
                                       uint16_t layer, uint16_t datatype, const DRCRule& rule, uint32_t threshold,
                                       bool shortcuts) {
    std::vector<Violation> out;
    const double w = static_cast<double>(threshold);
    const auto report = [&](ViolationGeometry geometry, double m) {
        out.push_back(make_violation(cell_name, layer, datatype, std::nullopt, rule, m, w - m, std::move(geometry),
                                     threshold, fmt::format("measured width: {:.0f} DBU", m)));
    };
    // One violation per region of the result (a hole of a finding is part
    // of it, never a finding of its own), with the width really measured
    // inside it (drc/checks/width_gauge.hpp). A region in which no width
    // below the rule can be measured is an artefact of the mitred opening
    // at an oblique corner, not a narrow part: it is not reported.
    const auto report_regions = [&](std::vector<PolygonF64> flat, std::span<const PolygonWithHolesF64> islands) {
        if (flat.empty()) return;
        const WidthGauge gauge(islands, w);
        for (PolygonWithHolesF64& r : group(std::move(flat))) {
            const double m = gauge.measure(r.outer);
            if (m < w) report(ViolationRegion{std::move(r.outer)}, m);
        }
    };
    const auto judge_alone = [&](const geo::Shape& s) {
        if (const geo::Rectangle* rect = s.rectangle()) {
            // A rectangle's width is its shorter side, whichever way round
            // its corners were given.
            const geo::AABB b = rect->aabb();
            const double x0 = std::fmin(b.min.x, b.max.x), x1 = std::fmax(b.min.x, b.max.x);
            const double y0 = std::fmin(b.min.y, b.max.y), y1 = std::fmax(b.min.y, b.max.y);
            const double m = std::fmin(x1 - x0, y1 - y0);
            if (m < w)
                report(ViolationRegion{PolygonF64({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, geo::PolygonKind::Convex)},
                       m);
        } else if (const geo::Polygon* p = s.polygon()) {
            const PolygonF64 f = PolygonF64::from_polygon(*p);
            const PolygonWithHolesF64 island = as_region(f);
            report_regions(width_regions_of_polygons(std::span(&f, 1), threshold, shortcuts), std::span(&island, 1));
        } else if (const geo::Path* path = s.path()) {
            const std::vector<PolygonF64> segments = path->segment_polygons();
            std::vector<PolygonWithHolesF64> islands;
            for (const PolygonF64& g : segments) islands.push_back(as_region(g));
            report_regions(width_regions_of_polygons(segments, threshold, shortcuts), islands);
        }
    };

    // The layer's material is judged island by island: shapes whose boxes
    // touch (transitively) are unioned, and each region of the union is
    // judged with its holes. A shape that touches nothing is judged as
    // drawn (a rectangle by its box); a path always is, segment by segment.
    // Islands come in the order of their first shape.
    std::vector<geo::AABB> boxes;
    std::vector<char> take;
    boxes.reserve(shapes.size());
    take.reserve(shapes.size());
    for (const geo::Shape& s : shapes) {
        boxes.push_back(s.aabb());
        take.push_back(!s.is_path());
    }
    // Paths (not taken) come as clusters of their own, in their place.
    std::vector<PolygonF64> members;
    std::vector<uint32_t> all;
    util::InterruptPoint point(16);
    geo::for_each_touching_cluster(boxes, take, [&](std::span<const uint32_t> cluster) {
        point.step();
        if (shortcuts &&
            std::all_of(cluster.begin(), cluster.end(), [&](uint32_t k) { return is_wide_box(shapes[k], threshold); }))
            return;
        if (cluster.size() == 1) {
            if (shortcuts) {
                if (std::optional<BoxFinding> f = lone_thin_box_finding(shapes[cluster[0]], threshold)) {
                    report(ViolationRegion{std::move(f->outline)}, f->width);
                    return;
                }
            }
            judge_alone(shapes[cluster[0]]);
            return;
        }
        members.clear();
        for (uint32_t k : cluster) members.push_back(PolygonF64::from_polygon(shapes[k].to_polygon()));
        all.resize(members.size());
        std::iota(all.begin(), all.end(), 0u);
        for (const PolygonWithHolesF64& r : geo::unite_cluster_f64(members, all))
            report_regions(width_regions(std::span(&r, 1), threshold, shortcuts), std::span(&r, 1));
    });
    return out;
}

}  // namespace

std::vector<Violation> min_width_of_shapes(std::span<const geo::Shape> shapes, std::string_view cell_name,
                                           uint16_t layer, uint16_t datatype, const DRCRule& rule,
                                           uint32_t threshold) {
    return width_of_shapes(shapes, cell_name, layer, datatype, rule, threshold, true);
}

std::vector<Violation> min_width_of_shapes_unabridged(std::span<const geo::Shape> shapes,
                                                      std::string_view cell_name, uint16_t layer, uint16_t datatype,
                                                      const DRCRule& rule, uint32_t threshold) {
    return width_of_shapes(shapes, cell_name, layer, datatype, rule, threshold, false);
}

}  // namespace qel::drc::checks
