#pragma once
// A painter into an RGBA pixel buffer: what the canvas paints, as a picture
// without a window (PNG files, notebooks). Pixels are sampled at their
// centres (no anti-aliasing), so neighbouring triangles of one polygon
// cover every pixel once; colours blend as the window's renderer blends
// them (straight alpha), over an opaque background. Text uses a small built-in stroke font scaled to the size.
#include <cstdint>
#include <span>
#include <vector>

#include "viewer/painter.hpp"

namespace qel::viewer {

class RasterPainter final : public Painter {
public:
    RasterPainter(int width, int height, Color background);

    int width() const { return width_; }
    int height() const { return height_; }
    // Packed pixels (red in the lowest byte), rows top to bottom; every
    // pixel opaque.
    const std::vector<uint32_t>& pixels() const { return pixels_; }

    void line_segment(Pos2 a, Pos2 b, Stroke stroke) override;
    void polyline(std::span<const Pos2> points, bool closed, Stroke stroke) override;
    void convex_polygon(std::span<const Pos2> points, Color fill) override;
    void triangle_mesh(std::span<const Pos2> vertices, std::span<const uint32_t> indices, Color fill) override;
    void rect(ScreenRect rect, Color fill, Stroke outline) override;
    void circle_filled(Pos2 centre, float radius, Color fill) override;
    void text(Pos2 pos, Anchor anchor, FontFamily family, float size, Color color, std::string_view text) override;
    void image(ScreenRect rect, const CanvasImage& image) override;

private:
    // Fills the pixels whose centres lie inside the polygon (even-odd;
    // a centre on a left or top edge is inside, on a right or bottom edge
    // outside).
    void fill_polygon(std::span<const Pos2> points, Color fill);
    // Pixels [x0, x1) x [y0, y1) (clipped).
    void fill_pixels(int x0, int y0, int x1, int y1, Color fill);
    void blend(uint32_t& dst, Color src) const;

    int width_;
    int height_;
    // Opaque RGBA, red in the lowest byte.
    std::vector<uint32_t> pixels_;
    std::vector<float> crossings_;
};

}  // namespace qel::viewer
