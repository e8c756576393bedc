/*
 * Finds the world point the ruler snaps to near a screen position. It looks for either the closest
 * shape vertex or the closest point on a shape edge, measured in screen pixels. Each search first
 * turns its snap radius into a world box around the pointer and drops every draw item whose box
 * cannot touch it. It then walks the remaining outlines through one helper, which hands over
 * rectangles as four corners, polygons as closed vertex lists and paths as open ones. A candidate
 * replaces the best one only when it is strictly nearer, so among equal candidates the first in
 * draw-list order is kept.
 */
#include "viewer/snapping.hpp"

#include <array>
#include <cmath>
#include <span>

#include "util/saturate.hpp"

namespace qel::viewer {

namespace {

// Corners run min/min, max/min, max/max, min/max, so consecutive entries plus the last-to-first
// pair are exactly the rectangle's four sides.
std::array<geo::Vertex, 4> box_corners(const geo::AABB& b) {
    return {geo::Vertex{b.min.x, b.min.y}, geo::Vertex{b.max.x, b.min.y}, geo::Vertex{b.max.x, b.max.y},
            geo::Vertex{b.min.x, b.max.y}};
}

// The world box around p within which a candidate can lie, padded by a
// pixel so that f32 rounding never drops one that is exactly at the radius.
geo::AABB reach_box(const Viewport& view, Pos2 p, float radius) {
    const float r = radius + 1.0f;
    // visible_world_rect orders each range, so the box stays valid even though screen y grows
    // downward while world y grows upward.
    return view.visible_world_rect({{p.x - r, p.y - r}, {p.x + r, p.y + r}});
}

// The comparisons are strict, so a shape box that only touches the reach box still counts as
// reaching it.
bool may_reach(const geo::AABB& shape_box, const geo::AABB& reach) {
    // Grown by one DBU: the world box truncates towards zero.
    return !(shape_box.min.x > reach.max.x + 1LL || shape_box.max.x < reach.min.x - 1LL ||
             shape_box.min.y > reach.max.y + 1LL || shape_box.max.y < reach.min.y - 1LL);
}

// Calls f(vertices, closed) for the outline(s) of a shape.
template <typename F>
void for_each_outline(const geo::Shape& s, F&& f) {
    // A shape that is none of these three kinds never calls f and so offers no candidate.
    if (const auto* r = s.rectangle()) {
        const auto c = box_corners(r->aabb());
        // The corner array lives only until f returns, so the span is valid just for this call.
        f(std::span<const geo::Vertex>(c), true);
    } else if (const auto* poly = s.polygon()) {
        f(std::span<const geo::Vertex>(poly->vertices()), true);
    } else if (const auto* path = s.path()) {
        f(std::span<const geo::Vertex>(path->vertices()), false);
    }
}

}  // namespace

std::optional<geo::Vertex> snap_to_shape_vertex(const DrawList& items, const Viewport& view, Pos2 p) {
    const geo::AABB reach = reach_box(view, p, kVertexSnapRadius);
    std::optional<geo::Vertex> best;
    // best_d is read only once best holds a value, so its starting 0 never takes part in a
    // comparison.
    float best_d = 0.0f;
    for (const DrawItem& item : items) {
        if (!may_reach(item.box, reach)) continue;
        for_each_outline(item.shape, [&](std::span<const geo::Vertex> vs, bool) {
            for (const geo::Vertex& v : vs) {
                const Pos2 s = view.world_to_screen(v);
                // The distance is taken in screen pixels, so the snap radius looks the same at
                // every zoom.
                const float d = std::hypot(s.x - p.x, s.y - p.y);
                // A vertex exactly at the radius is still accepted; only farther ones are skipped.
                if (d > kVertexSnapRadius) continue;
                if (!best || d < best_d) {
                    best = v;
                    best_d = d;
                }
            }
        });
    }
    return best;
}

std::optional<geo::Vertex> snap_to_shape_edge(const DrawList& items, const Viewport& view, Pos2 p) {
    const geo::AABB reach = reach_box(view, p, kEdgeSnapRadius);
    std::optional<geo::Vertex> best;
    float best_d = 0.0f;
    // Projects p onto segment AB on screen. The nearest point is mapped back to the world by
    // interpolating the world endpoints at the same t, which is valid because the view transform
    // is affine per axis.
    const auto consider = [&](geo::Vertex A, geo::Vertex B) {
        const Pos2 a = view.world_to_screen(A);
        const Pos2 b = view.world_to_screen(B);
        const float ex = b.x - a.x;
        const float ey = b.y - a.y;
        const float len2 = ex * ex + ey * ey;
        // Segments shorter than 0.01 px on screen are skipped, which also keeps the division for t
        // away from zero.
        if (len2 < 0.0001f) return;
        float t = ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2;
        // Clamping makes an endpoint the nearest point when the projection falls off the segment.
        // Example: a=(0,0), b=(10,0), p=(15,3) gives t=1.5, clamped to 1, so d=hypot(-5,-3)≈5.83.
        t = std::clamp(t, 0.0f, 1.0f);
        const float d = std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y);
        if (d > kEdgeSnapRadius) return;
        // As in the vertex search, only a strictly nearer point replaces the best one.
        if (best && !(d < best_d)) return;
        // Interpolation runs in double on the world endpoints and the result is converted with
        // util::round_to_i32, so the snapped point is an integer DBU point at or next to the edge.
        const double td = t;
        best = geo::Vertex{util::round_to_i32(A.x + td * (static_cast<double>(B.x) - A.x)),
                           util::round_to_i32(A.y + td * (static_cast<double>(B.y) - A.y))};
        best_d = d;
    };
    for (const DrawItem& item : items) {
        if (!may_reach(item.box, reach)) continue;
        for_each_outline(item.shape, [&](std::span<const geo::Vertex> vs, bool closed) {
            const size_t n = vs.size();
            // An open outline of n vertices gives n-1 segments; a single vertex gives none.
            for (size_t i = 0; i + 1 < n; ++i) consider(vs[i], vs[i + 1]);
            // Closed outlines add the last-to-first edge, which for a rectangle's four corners
            // completes the four sides.
            if (closed && n >= 2) consider(vs[n - 1], vs[0]);
        });
    }
    return best;
}

}  // namespace qel::viewer
