/*
 * Finds the nearest pair of edges between two regions' outlines and from it decides contact,
 * containment or separation. collect keeps only edges near the other region, numbering vertices
 * across outer and holes. region_distance pairs them, directly or through a spatial index, keeping
 * the closest, and tests containment with region_contains when the outlines are apart.
 */
#include "geo/region_distance.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "geo/gjk.hpp"
#include "geo/pip.hpp"
#include "util/saturate.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

namespace {

struct Seg {
    Vector2 p, q;
    size_t i, j;  // vertex numbers of p and q across the rings
    double min_x, min_y, max_x, max_y;
};

void collect(const PolygonWithHolesF64& r, const AABB& near, double limit, std::vector<Seg>& out) {
    // Only edges whose box meets the other outer's box, widened by limit, are kept.
    const double x0 = near.min.x - limit, y0 = near.min.y - limit, x1 = near.max.x + limit, y1 = near.max.y + limit;
    size_t base = 0;
    const auto ring = [&](const PolygonF64& poly) {
        const auto& v = poly.vertices();
        const size_t n = v.size();
        for (size_t k = 0; k < n; ++k) {
            const Vector2 p = v[k], q = v[(k + 1) % n];
            const Seg s{p, q, base + k, base + (k + 1) % n, std::fmin(p.x, q.x), std::fmin(p.y, q.y),
                        std::fmax(p.x, q.x), std::fmax(p.y, q.y)};
            if (s.min_x > x1 || s.max_x < x0 || s.min_y > y1 || s.max_y < y0) continue;
            out.push_back(s);
        }
        // base grows by the whole ring, skipped edges included, so i and j stay true ring indices.
        base += n;
    };
    ring(r.outer);
    for (const PolygonF64& h : r.holes) ring(h);
}

// Nearest point of segment [a, b] to p.
Vector2 nearest_on(Vector2 a, Vector2 b, Vector2 p) {
    const Vector2 d = b - a;
    const double l2 = d.length_squared();
    // A zero-length segment, or a NaN length, collapses to a.
    if (!(l2 > 0)) return a;
    const double t = std::clamp((p - a).dot(d) / l2, 0.0, 1.0);
    return a + d * t;
}

double orient(Vector2 a, Vector2 b, Vector2 c) { return (b - a).cross(c - a); }

bool segments_cross(const Seg& s, const Seg& t) {
    const double d1 = orient(s.p, s.q, t.p), d2 = orient(s.p, s.q, t.q);
    const double d3 = orient(t.p, t.q, s.p), d4 = orient(t.p, t.q, s.q);
    // Only proper crossings count; touching or collinear pairs fall through to the endpoint
    // checks.
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Squared distance and nearest points of two segments.
double segment_distance2(const Seg& s, const Seg& t, Vector2& on_s, Vector2& on_t) {
    if (segments_cross(s, t)) {
        // s.p stands for both nearest points, not the crossing point.
        on_s = on_t = s.p;
        return 0.0;
    }
    double best = INFINITY;
    const auto consider = [&](Vector2 a, Vector2 b) {
        const double d2 = (b - a).length_squared();
        if (d2 < best) best = d2, on_s = a, on_t = b;
    };
    // For two segments that do not cross, the nearest pair always includes an endpoint of one of
    // them, so four endpoint-to-segment checks suffice.
    consider(s.p, nearest_on(t.p, t.q, s.p));
    consider(s.q, nearest_on(t.p, t.q, s.q));
    consider(nearest_on(s.p, s.q, t.p), t.p);
    consider(nearest_on(s.p, s.q, t.q), t.q);
    return best;
}

util::IndexBox box_of(const Seg& s, double grow) {
    return {util::floor_to_i32(s.min_x - grow), util::floor_to_i32(s.min_y - grow), util::ceil_to_i32(s.max_x + grow),
            util::ceil_to_i32(s.max_y + grow)};
}

}  // namespace

bool region_contains(const PolygonWithHolesF64& region, Vector2 p) {
    if (!point_in_polygon(region.outer.vertices(), p.x, p.y, 0.0)) return false;
    for (const PolygonF64& h : region.holes)
        if (point_in_polygon(h.vertices(), p.x, p.y, 0.0)) return false;
    return true;
}

RegionDistance region_distance(const PolygonWithHolesF64& a, const PolygonWithHolesF64& b, double limit) {
    RegionDistance out;
    std::vector<Seg> sa, sb;
    collect(a, b.outer.aabb(), limit, sa);
    collect(b, a.outer.aabb(), limit, sb);
    double best2 = INFINITY;
    const Seg* best_a = nullptr;
    Vector2 from, to;
    const auto pair = [&](const Seg& s, const Seg& t) {
        Vector2 p, q;
        const double d2 = segment_distance2(s, t, p, q);
        if (d2 < best2) best2 = d2, best_a = &s, from = p, to = q;
    };
    // Above 1024 pairs, for example 40 edges against 30, the index replaces the all-pairs loop.
    if (sa.size() * sb.size() > 1024) {
        util::SpatialIndex index;
        std::vector<util::SpatialIndex::Entry> entries;
        entries.reserve(sb.size());
        // b's boxes are rounded outward and a's query box is grown by limit, so no pair within
        // limit is missed.
        for (size_t k = 0; k < sb.size(); ++k) entries.push_back({box_of(sb[k], 0), static_cast<uint32_t>(k)});
        index.insert_many(entries);
        std::vector<uint32_t> hits;
        for (const Seg& s : sa) {
            hits.clear();
            index.query(box_of(s, limit), [&](uint32_t k) { hits.push_back(k); });
            // Sorting visits b's edges in the plain loop's order, so the same pair wins ties on
            // both paths.
            std::sort(hits.begin(), hits.end());
            for (uint32_t k : hits) pair(s, sb[k]);
        }
    } else {
        for (const Seg& s : sa)
            for (const Seg& t : sb) pair(s, t);
    }
    const double d = std::sqrt(best2);
    // Outlines that meet (or cross: the callers treat both alike).
    if (d < gjk::EPS) {
        out.kind = RegionDistance::Kind::Touching;
        return out;
    }
    // Outlines apart: one region may still lie inside the other's material.
    if (!a.outer.vertices().empty() && !b.outer.vertices().empty() &&
        (region_contains(b, a.outer.vertices()[0]) || region_contains(a, b.outer.vertices()[0]))) {
        out.kind = RegionDistance::Kind::Overlapping;
        return out;
    }
    // A distance at or over limit, or no edge pair at all (best2 stays infinite), is left as Far.
    if (!(d < limit) || best_a == nullptr) return out;  // Far
    out.kind = RegionDistance::Kind::Separated;
    out.distance = d;
    out.from = from;
    out.to = to;
    out.a_edge_start = best_a->i;
    out.a_edge_end = best_a->j;
    return out;
}

}  // namespace qel::geo
