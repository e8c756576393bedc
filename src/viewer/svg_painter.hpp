#pragma once
// A painter that writes SVG: every primitive the canvas paints becomes an
// element of a width x height picture over an opaque background, and the
// canvas's images (the shapes and markers of a few pixels) become embedded
// PNG images, so a zoomed-out view of a big layout stays a small file.
#include <string>

#include "viewer/painter.hpp"

namespace qel::viewer {

class SvgPainter final : public Painter {
public:
    SvgPainter(int width, int height, Color background);

    // The finished document.
    std::string finish() const;

    void line_segment(Pos2 a, Pos2 b, Stroke stroke) override;
    void polyline(std::span<const Pos2> points, bool closed, Stroke stroke) override;
    void convex_polygon(std::span<const Pos2> points, Color fill) override;
    void triangle_mesh(std::span<const Pos2> vertices, std::span<const uint32_t> indices, Color fill) override;
    void rect(ScreenRect rect, Color fill, Stroke outline) override;
    void circle_filled(Pos2 centre, float radius, Color fill) override;
    void text(Pos2 pos, Anchor anchor, FontFamily family, float size, Color color, std::string_view text) override;
    void image(ScreenRect rect, const CanvasImage& image) override;

private:
    int width_;
    int height_;
    std::string body_;
};

}  // namespace qel::viewer
