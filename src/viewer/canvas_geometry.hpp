#pragma once
// Screen-space geometry of the canvas drawing that is worth testing on its
// own: hatch lines, dash patterns and label sizes.
#include <optional>
#include <utility>
#include <vector>

#include "geo/aabb.hpp"
#include "tech/fill_style.hpp"
#include "viewer/painter.hpp"
#include "viewer/viewport.hpp"

namespace qel::viewer {

using Segment = std::pair<Pos2, Pos2>;

// World pitch of hatch lines, anchored at the world origin.
inline constexpr double kHatchPitchDbu = 250.0;
// Hatching stops when its screen pitch falls below this.
inline constexpr double kMinHatchPitchPx = 2.0;

// The hatch lines of a rectangle drawn at `rect` (screen) for the hatch
// styles (Diagonal: x + y = 250 k; DiagonalBack: x - y = 250 k; Horizontal:
// y = 250 k; Vertical: x = 250 k), clipped to the rectangle; none for the
// other styles or below the minimum pitch. Only lines crossing `clip` (the
// canvas) are produced, so a huge rectangle costs what is visible.
std::vector<Segment> hatch_lines(const ScreenRect& rect, tech::FillStyle fill, const Viewport& view,
                                 const ScreenRect& clip);

struct DashPattern {
    float dash = 0.0f;
    float gap = 0.0f;
    float stroke = 0.0f;
};
// Spacing halos: 12 / 6 / 3 px; enclosure halos: 2.5 / 4 / 2 px.
DashPattern dash_pattern(bool enclosure);
// The dashes of one edge, the pattern starting at a; none for an edge
// shorter than 0.001 px.
std::vector<Segment> dash_edge(Pos2 a, Pos2 b, const DashPattern& pattern);

// Halo label: box height x 0.04 x zoom, clamped to [0, 14]; drawn from 7.
std::optional<float> halo_label_size(const geo::AABB& box, double zoom);
// Instance label: box height x 0.025 x zoom, clamped to [0, 24]; drawn from 6.
std::optional<float> instance_label_size(const geo::AABB& box, double zoom);
// Cell label: box height x 0.04 x zoom, clamped to [12, 48].
float cell_label_size(const geo::AABB& box, double zoom);
// Radius of origin dots: clamp(zoom, 0.5, 2) x 4 px.
float origin_dot_radius(double zoom);

}  // namespace qel::viewer
