/*
 * Turns screen rectangles, the viewport and zoom into drawing primitives for the canvas: hatch
 * lines anchored to the world origin and clipped to a rectangle, dashes along one edge, label
 * sizes that disappear below a readable size, and the origin dot radius. hatch_lines reduces each
 * hatch family to a range of integers k with k_range and emits one segment per k, the diagonal
 * families being cut to the rectangle by the diagonal helper. Every function is pure: no state is
 * shared and calls may come in any order.
 */
#include "viewer/canvas_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace qel::viewer {

namespace {

// The subtraction is done in double, so the height cannot wrap whatever the coordinate type.
double box_height(const geo::AABB& box) { return static_cast<double>(box.max.y) - box.min.y; }

}  // namespace

std::vector<Segment> hatch_lines(const ScreenRect& rect, tech::FillStyle fill, const Viewport& view,
                                 const ScreenRect& clip) {
    using tech::FillStyle;
    std::vector<Segment> out;
    // Screen pitch of the hatching: at zoom 0.01 it is 2.5 px and lines are drawn, at zoom 0.005
    // it is 1.25 px and nothing is. The negated test also returns nothing for a NaN zoom.
    const double h = kHatchPitchDbu * view.zoom;
    if (!(h >= kMinHatchPitchPx)) return out;
    // Lines sit at ox + k·h (or oy + k·h), so the viewport offset sets their phase on screen.
    const double ox = view.offset.x, oy = view.offset.y;
    const double l = rect.min.x, r = rect.max.x, t = rect.min.y, b = rect.max.y;
    // The part of the rectangle on the canvas bounds the range of k.
    const double vl = std::max(l, static_cast<double>(clip.min.x)), vr = std::min(r, static_cast<double>(clip.max.x));
    const double vt = std::max(t, static_cast<double>(clip.min.y)), vb = std::min(b, static_cast<double>(clip.max.y));
    // A rectangle wholly off the canvas yields no lines.
    if (vl > vr || vt > vb) return out;
    // Emits c0 + k·h for every integer k whose value lies in [low, high], with 0.0001 px slack so
    // a line exactly on an edge survives rounding; low 10, high 30, c0 5, h 10 gives k 1 to 2,
    // lines at 15 and 25.
    const auto k_range = [&](double low, double high, double c0, auto&& emit) {
        const double k0 = std::ceil((low - c0 - 0.0001) / h);
        const double k1 = std::floor((high - c0 + 0.0001) / h);
        // k is a double, so a huge range cannot overflow an integer counter.
        for (double k = k0; k <= k1; k += 1.0) emit(c0 + k * h);
    };
    // A diagonal line u(sx, sy) = c cut to the two farthest-apart of its
    // intersections with the rectangle's sides; sign = -1 for sx - sy, +1
    // for sx + sy.
    const auto diagonal = [&](double c, double sign) {
        constexpr double eps = 0.0001;
        // One possible hit per side; a line through a corner is found on two sides at the same
        // point, which is why the farthest pair is kept below.
        std::array<std::pair<double, double>, 4> hits;
        size_t n = 0;
        for (double sx : {l, r}) {  // left and right sides: sy from sx
            // Solves sx - sy = c for sy when sign < 0, sx + sy = c when sign > 0.
            const double sy = sign < 0 ? sx - c : c - sx;
            if (sy >= t - eps && sy <= b + eps) hits[n++] = {sx, sy};
        }
        for (double sy : {t, b}) {  // top and bottom sides: sx from sy
            const double sx = sign < 0 ? c + sy : c - sy;
            if (sx >= l - eps && sx <= r + eps) hits[n++] = {sx, sy};
        }
        // A line that misses the rectangle or only touches it at one point produces no segment.
        if (n < 2) return;
        // For rectangle 0..10 × 0..10 and c = 0 (sign -1) the hits are (0,0) twice and (10,10)
        // twice; the farthest pair is (0,0)-(10,10), 14.1 px apart.
        size_t bi = 0, bj = 1;
        double best = -1.0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j) {
                const double d = std::hypot(hits[i].first - hits[j].first, hits[i].second - hits[j].second);
                if (d > best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        out.push_back({{static_cast<float>(hits[bi].first), static_cast<float>(hits[bi].second)},
                       {static_cast<float>(hits[bj].first), static_cast<float>(hits[bj].second)}});
    };
    switch (fill) {
        case FillStyle::Vertical:
            // Only the x positions are restricted to the visible span; each segment still runs the
            // rectangle's full height.
            k_range(vl, vr, ox, [&](double sx) {
                out.push_back({{static_cast<float>(sx), rect.min.y}, {static_cast<float>(sx), rect.max.y}});
            });
            break;
        case FillStyle::Horizontal:
            k_range(vt, vb, oy, [&](double sy) {
                out.push_back({{rect.min.x, static_cast<float>(sy)}, {rect.max.x, static_cast<float>(sy)}});
            });
            break;
        case FillStyle::Diagonal:  // x + y = const: sx - sy = const on screen
            // Over the visible box, sx - sy ranges from vl - vb to vr - vt; e.g. box 0..100 square
            // gives c from -100 to 100.
            k_range(vl - vb, vr - vt, ox - oy, [&](double c) { diagonal(c, -1.0); });
            break;
        case FillStyle::DiagonalBack:  // x - y = const: sx + sy = const on screen
            k_range(vl + vt, vr + vb, ox + oy, [&](double c) { diagonal(c, 1.0); });
            break;
        // Any other fill style gets no hatching.
        default:
            break;
    }
    return out;
}

DashPattern dash_pattern(bool enclosure) {
    return enclosure ? DashPattern{2.5f, 4.0f, 2.0f} : DashPattern{12.0f, 6.0f, 3.0f};
}

std::vector<Segment> dash_edge(Pos2 a, Pos2 b, const DashPattern& p) {
    std::vector<Segment> out;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::hypot(dx, dy);
    // A zero-length or NaN edge gives no dashes and avoids dividing by len below.
    if (!(len >= 0.001f)) return out;
    const float ux = dx / len, uy = dy / len;
    float t = 0.0f;
    // A do-while, so every edge gets at least one dash, the last one cut at len; len 30 with dash
    // 12, gap 6 gives 0–12 and 18–30, then t = 36 ends the loop.
    do {
        const float end = std::min(t + p.dash, len);
        out.push_back({{a.x + ux * t, a.y + uy * t}, {a.x + ux * end, a.y + uy * end}});
        t = end + p.gap;
    } while (t < len);
    return out;
}

std::optional<float> halo_label_size(const geo::AABB& box, double zoom) {
    // Height 5000 at zoom 0.05 gives 10, drawn; height 2000 gives 4, below 7, so no label. A NaN
    // size is also rejected by the negated test.
    const double s = std::clamp(box_height(box) * 0.04 * zoom, 0.0, 14.0);
    if (!(s >= 7.0)) return std::nullopt;
    return static_cast<float>(s);
}

std::optional<float> instance_label_size(const geo::AABB& box, double zoom) {
    // Height 4000 at zoom 0.1 gives 10, drawn; anything under 6 is hidden.
    const double s = std::clamp(box_height(box) * 0.025 * zoom, 0.0, 24.0);
    if (!(s >= 6.0)) return std::nullopt;
    return static_cast<float>(s);
}

float cell_label_size(const geo::AABB& box, double zoom) {
    // Never hidden: small boxes still get at least size 12.
    return static_cast<float>(std::clamp(box_height(box) * 0.04 * zoom, 12.0, 48.0));
}

// Zoom 0.1 gives 2 px, zoom 1 gives 4 px, zoom 5 gives 8 px.
float origin_dot_radius(double zoom) { return static_cast<float>(std::clamp(zoom, 0.5, 2.0) * 4.0); }

}  // namespace qel::viewer
