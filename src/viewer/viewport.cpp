/*
 * Implements the viewport's inverse transform, scroll zoom, framing and background grid.
 * screen_to_world undoes world_to_screen in double and saturates the result to i32.
 * visible_world_rect applies it to two corners and reorders them because the y axes point opposite
 * ways. grid_step picks the first power-of-ten µm step, starting at 0.001, whose lines are at
 * least 50 px apart. draw_grid paints lines at that pitch counted from the world origin, drawing
 * the axes heavier, and adds a label.
 */
#include "viewer/viewport.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "util/saturate.hpp"

namespace qel::viewer {

namespace {

constexpr Stroke kAxisStroke{2.0f, Color::rgb(80, 80, 80)};
constexpr Stroke kGridStroke{1.0f, Color::rgb(40, 40, 40)};

}  // namespace

geo::Vertex Viewport::screen_to_world(Pos2 p) const {
    // Example: zoom 0.1, offset (400, 300) and screen (450, 250) give world (500, 500).
    const double x = (static_cast<double>(p.x) - static_cast<double>(offset.x)) / zoom;
    const double y = (static_cast<double>(offset.y) - static_cast<double>(p.y)) / zoom;
    return {util::saturate_i32(x), util::saturate_i32(y)};
}

geo::AABB Viewport::visible_world_rect(const ScreenRect& canvas) const {
    const geo::Vertex a = screen_to_world(canvas.min);
    const geo::Vertex b = screen_to_world(canvas.max);
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

void Viewport::zoom_at(Pos2 pointer, float scroll_delta) {
    if (scroll_delta == 0.0f) return;
    const double factor = 1.0 + 0.001 * static_cast<double>(scroll_delta);
    const double old_zoom = zoom;
    // The clamp applies to the product, so a delta that makes the factor zero or negative still
    // gives kMinZoom.
    double new_zoom = std::clamp(zoom * factor, kMinZoom, kMaxZoom);
    // std::clamp passes NaN through unchanged, so a NaN product keeps the old zoom.
    if (std::isnan(new_zoom)) new_zoom = old_zoom;
    zoom = new_zoom;
    // Scales the pointer-to-origin distance by new/old zoom, so the world point under the pointer
    // stays in place. Example: pointer x 500, offset 400, zoom 0.1 to 0.2 gives offset 500 -
    // 100/0.1*0.2 = 300.
    offset.x = static_cast<float>(pointer.x - (pointer.x - offset.x) / old_zoom * new_zoom);
    offset.y = static_cast<float>(pointer.y - (pointer.y - offset.y) / old_zoom * new_zoom);
}

void Viewport::frame(double centre_x, double centre_y, double extent) {
    const double side = std::min(canvas_size.x, canvas_size.y);
    // Example: an 800x600 canvas and a 1000 DBU extent give zoom 600*0.6/1000 = 0.36. An extent of
    // zero with a non-zero side gives infinity, which is clamped to kMaxZoom; 0/0 gives NaN and
    // keeps the current zoom.
    double z = side * 0.6 / extent;
    if (std::isnan(z)) z = zoom;
    zoom = std::clamp(z, kMinZoom, kMaxZoom);
    // These offsets make world_to_screen map the centre to the middle of the canvas.
    offset.x = static_cast<float>(canvas_size.x / 2.0 - zoom * centre_x);
    offset.y = static_cast<float>(canvas_size.y / 2.0 + zoom * centre_y);
}

std::optional<GridStep> Viewport::grid_step(double dbu_per_um) const {
    if (!(dbu_per_um > 0.0) || !std::isfinite(dbu_per_um) || !(zoom > 0.0) || !std::isfinite(zoom)) return std::nullopt;
    double step = 0.001;
    // Bounded: a positive finite scale reaches 50 px long before step overflows.
    while (dbu_per_um * zoom * step < 50.0 && std::isfinite(step)) step *= 10.0;
    const double pitch = dbu_per_um * zoom * step;
    if (!std::isfinite(pitch)) return std::nullopt;
    return GridStep{step, pitch};
}

std::string grid_label(double step_um) {
    // Steps of 1 µm or more show as whole µm, smaller ones as whole nm, e.g. 0.01 gives "Grid: 10
    // nm".
    if (step_um >= 1.0) return fmt::format("Grid: {} µm", static_cast<long long>(std::llround(step_um)));
    return fmt::format("Grid: {:.0f} nm", step_um * 1000.0);
}

void Viewport::draw_grid(Painter& painter, const ScreenRect& rect, double dbu_per_um) const {
    const auto grid = grid_step(dbu_per_um);
    if (!grid) return;
    const double pitch = grid->pitch_px;
    const auto lines = [&](double origin, double low, double high, auto&& draw) {
        // k0 and k1 bracket [low, high] in line indices counted from origin. Lines fall at origin
        // + k * pitch, and index 0 is the axis through the world origin.
        const double k0 = std::floor((low - origin) / pitch);
        const double k1 = std::ceil((high - origin) / pitch);
        // Non-finite bounds would leave the counting loop without a usable end, so no lines are
        // drawn.
        if (!std::isfinite(k0) || !std::isfinite(k1)) return;
        for (double k = k0; k <= k1; k += 1.0) draw(static_cast<float>(origin + k * pitch), k == 0.0);
    };
    lines(offset.x, rect.min.x, rect.max.x, [&](float sx, bool axis) {
        painter.line_segment({sx, rect.min.y}, {sx, rect.max.y}, axis ? kAxisStroke : kGridStroke);
    });
    lines(offset.y, rect.min.y, rect.max.y, [&](float sy, bool axis) {
        painter.line_segment({rect.min.x, sy}, {rect.max.x, sy}, axis ? kAxisStroke : kGridStroke);
    });
    if (pitch > 30.0) {
        painter.text({rect.min.x + 10.0f, rect.min.y + 10.0f}, Anchor::LeftTop, FontFamily::Monospace, 12.0f, kWhite,
                     grid_label(grid->step_um));
    }
}

}  // namespace qel::viewer
