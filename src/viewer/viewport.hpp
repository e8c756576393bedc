#pragma once
// The view transform between world coordinates (DBU, y up) and screen
// pixels (y down), and the background grid.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "geo/aabb.hpp"
#include "geo/vertex.hpp"
#include "viewer/painter.hpp"

namespace qel::viewer {

inline constexpr double kMinZoom = 0.0001;
inline constexpr double kMaxZoom = 500.0;

struct GridStep {
    double step_um = 0.0;
    double pitch_px = 0.0;
};

struct Viewport {
    double zoom = 0.1;          // screen pixels per DBU
    Pos2 offset{400.0f, 300.0f};  // screen position of the world origin
    Pos2 canvas_size{800.0f, 600.0f};

    // sx = offset.x + zoom * x, sy = offset.y - zoom * y, in double precision
    // with fused multiply-add, rounded to f32.
    Pos2 world_to_screen(double x, double y) const {
        return {static_cast<float>(std::fma(zoom, x, static_cast<double>(offset.x))),
                static_cast<float>(std::fma(-zoom, y, static_cast<double>(offset.y)))};
    }
    Pos2 world_to_screen(geo::Vertex v) const { return world_to_screen(v.x, v.y); }
    // The inverse, converted to i32 with saturation (NaN -> 0, truncating).
    geo::Vertex screen_to_world(Pos2 p) const;
    // The canvas mapped to the world, each range ordered; borders belong to it.
    geo::AABB visible_world_rect(const ScreenRect& canvas) const;

    // Scroll zoom about the pointer: factor 1 + 0.001 * d, zoom clamped to
    // [kMinZoom, kMaxZoom], the world point under the pointer kept in place.
    void zoom_at(Pos2 pointer, float scroll_delta);
    // Centres the world point and fits `extent` DBU into 60% of the smaller
    // canvas side.
    void frame(double centre_x, double centre_y, double extent);

    // The grid step in µm for this zoom (0.001, 0.01, ... the first whose
    // pitch reaches 50 px) and its pitch in pixels; absent when dbu_per_um
    // or the zoom is not a positive finite number (no grid then).
    std::optional<GridStep> grid_step(double dbu_per_um) const;
    void draw_grid(Painter& painter, const ScreenRect& rect, double dbu_per_um) const;
};

// "Grid: 1 µm" / "Grid: 100 nm".
std::string grid_label(double step_um);

}  // namespace qel::viewer
