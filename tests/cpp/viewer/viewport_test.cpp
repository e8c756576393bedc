/*
 * Checks the viewport's world-to-screen mapping, its zoom, grid and framing, together with default
 * layer styles, colour scaling in linear light, and the canvas geometry helpers for dashes, label
 * sizes and hatching. Anything that draws is checked through the RecordingPainter log. kCanvas is
 * the 800x600 screen area given to the visible-rectangle and grid code.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "viewer/canvas_geometry.hpp"
#include "viewer/color.hpp"
#include "viewer/style.hpp"
#include "viewer/viewport.hpp"
#include "viewer/recording_painter.hpp"

using namespace qel::viewer;
using qel::viewer::testing::OpKind;
using qel::viewer::testing::RecordingPainter;

namespace {

const ScreenRect kCanvas{{0.0f, 0.0f}, {800.0f, 600.0f}};

TEST(Viewport, WorldScreenRoundTripAndVisibleRect) {
    // Default mapping: sx = 400 + 0.1 x and sy = 300 − 0.1 y, so world (1000, 500) lands at (500,
    // 250).
    Viewport v;  // zoom 0.1, offset (400, 300)
    EXPECT_EQ(v.world_to_screen(1000, 500), (Pos2{500.0f, 250.0f}));
    EXPECT_EQ(v.screen_to_world({500.0f, 250.0f}), (qel::geo::Vertex{1000, 500}));
    // Truncation towards zero, saturation, NaN -> 0.
    EXPECT_EQ(v.screen_to_world({400.05f, 299.95f}), (qel::geo::Vertex{0, 0}));
    Viewport tiny = v;
    tiny.zoom = 1e-12;
    // 1e6 / 1e-12 is far past the 32-bit range and saturates. Screen y −1e6 becomes world y (300 +
    // 1e6) / 1e-12, which is positive, so it also saturates to INT32_MAX.
    EXPECT_EQ(tiny.screen_to_world({1e6f, -1e6f}), (qel::geo::Vertex{INT32_MAX, INT32_MAX}));
    Viewport nan = v;
    nan.zoom = std::nan("");
    EXPECT_EQ(nan.screen_to_world({1.0f, 1.0f}), (qel::geo::Vertex{0, 0}));
    // The canvas in the world, y ranges ordered.
    EXPECT_EQ(v.visible_world_rect(kCanvas), (qel::geo::AABB{{-4000, -3000}, {4000, 3000}}));
}

TEST(Viewport, ScrollZoomClampsAndKeepsThePointUnderThePointer) {
    Viewport v;
    const Pos2 pointer{123.0f, 456.0f};
    // Inverts the mapping in floating point, so the check does not depend on screen_to_world's
    // truncation.
    const auto world_at = [&](const Viewport& vp) {
        return std::pair((pointer.x - vp.offset.x) / vp.zoom, (vp.offset.y - pointer.y) / vp.zoom);
    };
    const auto before = world_at(v);
    v.zoom_at(pointer, 200.0f);  // factor 1.2
    EXPECT_DOUBLE_EQ(v.zoom, 0.1 * 1.2);
    const auto after = world_at(v);
    EXPECT_NEAR(after.first, before.first, 1e-2);
    EXPECT_NEAR(after.second, before.second, 1e-2);

    // Repeated large steps must stop at the bounds rather than overflow. A delta of 0 leaves the
    // zoom unchanged.
    for (int i = 0; i < 400; ++i) v.zoom_at(pointer, 5000.0f);
    EXPECT_EQ(v.zoom, kMaxZoom);
    for (int i = 0; i < 400; ++i) v.zoom_at(pointer, -900.0f);
    EXPECT_EQ(v.zoom, kMinZoom);
    const double z = v.zoom;
    v.zoom_at(pointer, 0.0f);
    EXPECT_EQ(v.zoom, z);
}

TEST(Viewport, GridStepPitchLinesAndLabel) {
    struct Case {
        double zoom;
        double step_um;
        double pitch;
        const char* label;
    };
    const Case cases[] = {
        {0.1, 1.0, 100.0, "Grid: 1 µm"},
        {0.001, 100.0, 100.0, "Grid: 100 µm"},
        {1.0, 0.1, 100.0, "Grid: 100 nm"},
        {0.05, 1.0, 50.0, "Grid: 1 µm"},
        {500.0, 0.001, 500.0, "Grid: 1 nm"},
    };
    for (const Case& c : cases) {
        Viewport v;
        v.zoom = c.zoom;
        // With 1000 world units per µm, pitch = step_um × 1000 × zoom. At zoom 0.05, a 1 µm step
        // gives 50 px; at zoom 500, a 0.001 µm step gives 500 px. Steps below 1 µm are labelled in
        // nm.
        const auto g = v.grid_step(1000.0);
        ASSERT_TRUE(g) << c.zoom;
        EXPECT_NEAR(g->step_um, c.step_um, c.step_um * 1e-9) << c.zoom;
        EXPECT_NEAR(g->pitch_px, c.pitch, 1e-6) << c.zoom;
        EXPECT_EQ(grid_label(g->step_um), c.label) << c.zoom;
    }

    Viewport v;  // pitch 100 px, world origin at (400, 300)
    RecordingPainter p;
    v.draw_grid(p, kCanvas, 1000.0);
    const auto lines = p.of(OpKind::Line);
    // x: k = -4..4, y: k = -3..3.
    ASSERT_EQ(lines.size(), 9u + 7u);
    size_t axes = 0;
    for (const auto& l : lines) {
        // The two lines through the world origin are the axes, drawn 2 px wide in a lighter grey.
        if (l.width == 2.0f) {
            ++axes;
            EXPECT_EQ(l.color, Color::rgb(80, 80, 80));
            EXPECT_TRUE(l.points[0].x == 400.0f || l.points[0].y == 300.0f);
        } else {
            EXPECT_EQ(l.color, Color::rgb(40, 40, 40));
        }
    }
    EXPECT_EQ(axes, 2u);
    const auto label = p.texts_containing("Grid:");
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].text, "Grid: 1 µm");
    EXPECT_EQ(label[0].points[0], (Pos2{10.0f, 10.0f}));
    EXPECT_EQ(label[0].family, FontFamily::Monospace);
    // The recorder stores the text size in `width`.
    EXPECT_EQ(label[0].width, 12.0f);

    // No scale, no grid (and no endless step search).
    RecordingPainter none;
    // A zero scale yields no step at all, so nothing is drawn.
    v.draw_grid(none, kCanvas, 0.0);
    EXPECT_TRUE(none.ops.empty());
}

TEST(Viewport, FramingAViolation) {
    Viewport v;  // canvas 800 x 600
    v.frame(1000.0, 2000.0, 500.0);
    // Zoom = 600 × 0.6 / 500 = 0.72. The offset then places world (1000, 2000) at the canvas
    // centre: 400 − 720 = −320 and 300 + 1440 = 1740.
    EXPECT_DOUBLE_EQ(v.zoom, 600 * 0.6 / 500);  // 0.72
    EXPECT_FLOAT_EQ(v.offset.x, static_cast<float>(400.0 - 0.72 * 1000.0));
    EXPECT_FLOAT_EQ(v.offset.y, static_cast<float>(300.0 + 0.72 * 2000.0));
    v.frame(0.0, 0.0, 0.0);  // a zero extent zooms in as far as allowed
    EXPECT_EQ(v.zoom, kMaxZoom);
}

TEST(Style, DefaultStylesFollowTheLayerNumber) {
    ViewConfig config;
    const LayerStyle& s3 = config.get_or_create({3, 0});
    EXPECT_EQ(s3.name, "Layer 3:0");
    // Layer 3 gives r = 300 mod 255 = 45, g = (150 + 100) mod 255 = 250 and b = (60 + 200) mod 255
    // = 5. Layer 1 gives (100, 150, 220), and the datatype (7) does not change the colour.
    EXPECT_EQ(Color::from_packed(s3.color), Color::rgb(45, 250, 5));
    EXPECT_TRUE(s3.visible);
    EXPECT_EQ(s3.fill, qel::tech::FillStyle::Solid);
    EXPECT_EQ(Color::from_packed(config.get_or_create({1, 7}).color), Color::rgb(100, 150, 220));
    EXPECT_EQ(config.get_or_create({1, 7}).name, "Layer 1:7");
    // Large layer numbers do not overflow the modular colour.
    EXPECT_EQ(Color::from_packed(default_layer_style({65535, 0}).color),
              Color::rgb((100u * 65535u) % 255, (50u * 65535u + 100) % 255, (20u * 65535u + 200) % 255));
    // An existing style is returned, not replaced.
    config.get_or_create({3, 0}).visible = false;
    EXPECT_FALSE(config.get_or_create({3, 0}).visible);
    // Only layers 3/0 and 1/7 were created; the repeated calls reused the existing entries.
    EXPECT_EQ(config.styles().size(), 2u);
}

TEST(Color, ScalingHappensInLinearLight) {
    const Color c = Color::rgb(40, 90, 220);
    EXPECT_EQ(scale_color(c, 1.0f), c);
    EXPECT_EQ(scale_color(c, 0.0f), kTransparent);
    // Linear white 1.0 halves to 0.5, which is sRGB 188. Alpha 255 × 0.5 = 127.5 becomes 128.
    const Color t = scale_color(Color::rgb(255, 255, 255), 0.5f);
    EXPECT_EQ(t.a, 128);
    // Half of white's linear light is sRGB 188, not 128.
    EXPECT_EQ(t.r, 188);
    // Every 8-bit sRGB value must survive the trip through linear light unchanged.
    for (int s = 0; s < 256; ++s) EXPECT_EQ(srgb_from_linear(linear_from_srgb(static_cast<uint8_t>(s))), s);
}

TEST(CanvasGeometry, DashPatterns) {
    // Over 30 units the spacing pattern gives dashes 0–12 and 18–30. Over 10 units the enclosure
    // pattern gives 0–2.5 and 6.5–9.
    const auto spacing = dash_edge({0, 0}, {30, 0}, dash_pattern(false));
    ASSERT_EQ(spacing.size(), 2u);
    EXPECT_EQ(spacing[0], (Segment{{0, 0}, {12, 0}}));
    EXPECT_EQ(spacing[1], (Segment{{18, 0}, {30, 0}}));
    const auto enclosure = dash_edge({0, 0}, {0, 10}, dash_pattern(true));
    ASSERT_EQ(enclosure.size(), 2u);
    EXPECT_EQ(enclosure[0], (Segment{{0, 0}, {0, 2.5f}}));
    EXPECT_EQ(enclosure[1], (Segment{{0, 6.5f}, {0, 9.0f}}));
    // A short edge still gets its first (cut) dash; a zero-length one nothing.
    EXPECT_EQ(dash_edge({0, 0}, {5, 0}, dash_pattern(false)).size(), 1u);
    EXPECT_TRUE(dash_edge({3, 3}, {3, 3}, dash_pattern(false)).empty());
    // An edge 0.0005 long is treated like a zero-length one and gets no dash.
    EXPECT_TRUE(dash_edge({3, 3}, {3.0005f, 3}, dash_pattern(false)).empty());
    EXPECT_EQ(dash_pattern(false).stroke, 3.0f);
    EXPECT_EQ(dash_pattern(true).stroke, 2.0f);
}

TEST(CanvasGeometry, LabelSizesAndThresholds) {
    const qel::geo::AABB box{{0, 0}, {1000, 100}};
    // The same 1000x100 box at growing zoom. Halo labels under 7 px and instance labels under 6 px
    // are dropped. Each label kind has its own cap (14, 24, 48), and cell labels never go below
    // 12.
    EXPECT_EQ(halo_label_size(box, 2.0), 8.0f);
    EXPECT_FALSE(halo_label_size(box, 1.0));  // size 4 < 7
    EXPECT_EQ(halo_label_size(box, 100.0), 14.0f);
    EXPECT_FALSE(instance_label_size(box, 2.0));  // 5 < 6
    EXPECT_EQ(instance_label_size(box, 2.4), 6.0f);
    EXPECT_EQ(instance_label_size(box, 100.0), 24.0f);
    EXPECT_EQ(cell_label_size(box, 0.001), 12.0f);
    EXPECT_EQ(cell_label_size(box, 5.0), 20.0f);
    EXPECT_EQ(cell_label_size(box, 500.0), 48.0f);
    EXPECT_EQ(origin_dot_radius(0.1), 2.0f);
    EXPECT_EQ(origin_dot_radius(1.0), 4.0f);
    EXPECT_EQ(origin_dot_radius(10.0), 8.0f);
}

TEST(CanvasGeometry, HatchLines) {
    using qel::tech::FillStyle;
    Viewport v;
    v.zoom = 1.0;
    // sx = 100 + x and sy = 600 − y, so world (0, 0)–(1000, 500) covers screen (100, 100)–(1100,
    // 600).
    v.offset = {100.0f, 600.0f};
    // World (0, 0)-(1000, 500) on screen.
    const ScreenRect r{v.world_to_screen(0, 500), v.world_to_screen(1000, 0)};
    const ScreenRect clip{{0, 0}, {2000, 2000}};

    const auto vertical = hatch_lines(r, FillStyle::Vertical, v, clip);
    // The hatch pitch is 250 world units, giving lines at x = 0, 250, …, 1000 with both ends at
    // the rectangle.
    ASSERT_EQ(vertical.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(vertical[k].first.x, 100.0f + 250.0f * k);  // world x = 0, 250, ..., 1000
        EXPECT_EQ(vertical[k].first.y, r.min.y);
        EXPECT_EQ(vertical[k].second.y, r.max.y);
    }
    const auto horizontal = hatch_lines(r, FillStyle::Horizontal, v, clip);
    ASSERT_EQ(horizontal.size(), 3u);  // world y = 0, 250, 500
    for (const auto& s : horizontal) EXPECT_EQ(std::fmod(600.0f - s.first.y, 250.0f), 0.0f);

    // Diagonal lines x + y = 250 k run down to the right on screen; each is
    // cut at the rectangle's border.
    const auto diagonal = hatch_lines(r, FillStyle::Diagonal, v, clip);
    ASSERT_EQ(diagonal.size(), 7u);  // x + y = 0 ... 1500
    for (const auto& s : diagonal) {
        // Mapping both ends back to world checks that each end sits on the rectangle's border and
        // both lie on the same diagonal.
        const auto w0 = v.screen_to_world(s.first), w1 = v.screen_to_world(s.second);
        EXPECT_EQ((w0.x + w0.y) % 250, 0);
        EXPECT_EQ(w0.x + w0.y, w1.x + w1.y);
        for (const auto& w : {w0, w1}) {
            EXPECT_TRUE(w.x == 0 || w.x == 1000 || w.y == 0 || w.y == 500);
            EXPECT_TRUE(w.x >= 0 && w.x <= 1000 && w.y >= 0 && w.y <= 500);
        }
    }
    const auto back = hatch_lines(r, FillStyle::DiagonalBack, v, clip);
    ASSERT_EQ(back.size(), 7u);  // x - y = -500 ... 1000
    for (const auto& s : back) {
        const auto w0 = v.screen_to_world(s.first), w1 = v.screen_to_world(s.second);
        EXPECT_EQ(w0.x - w0.y, w1.x - w1.y);
    }
    // No hatching for the plain styles or below a 2 px pitch.
    EXPECT_TRUE(hatch_lines(r, FillStyle::Solid, v, clip).empty());
    EXPECT_TRUE(hatch_lines(r, FillStyle::NoFill, v, clip).empty());
    Viewport far = v;
    // 250 × 0.007 = 1.75 px, below the 2 px minimum pitch.
    far.zoom = 0.007;  // pitch 1.75 px
    EXPECT_TRUE(hatch_lines(r, FillStyle::Vertical, far, clip).empty());
    // A rectangle far larger than the canvas only gets the visible lines.
    const ScreenRect huge{{-1e7f, -1e7f}, {1e7f, 1e7f}};
    // The clip bounds the work: only lines crossing the 2000x2000 clip area are produced, however
    // large the rectangle is.
    EXPECT_LE(hatch_lines(huge, FillStyle::Diagonal, v, clip).size(), 20u);
}

}  // namespace
