#pragma once
// The painter the canvas draws through: screen-space primitives in pixels,
// y growing downwards. The view model (viewport, canvas drawing) only ever
// talks to this interface; the ImGui shell implements it for the real
// window and the tests implement it with a recorder.
#include <cstdint>
#include <span>
#include <string_view>

#include "viewer/color.hpp"

namespace qel::viewer {

struct Pos2 {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Pos2&, const Pos2&) = default;
};

struct ScreenRect {
    Pos2 min;
    Pos2 max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
    // Borders included.
    bool contains(Pos2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    ScreenRect expanded(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
};

struct Stroke {
    float width = 1.0f;
    Color color;
};

// A canvas-sized picture the canvas keeps from frame to frame: `slot` says
// which of the canvas's pictures it is (shapes, markers), `version` changes
// whenever its pixels do, so a painter may keep what it made of an
// unchanged version. One packed straight-alpha RGBA pixel per u32 (red in
// the lowest byte), rows top to bottom.
struct CanvasImage {
    int slot = 0;
    uint64_t version = 0;
    int width = 0;
    int height = 0;
    std::span<const uint32_t> pixels;
};
inline constexpr int kShapeImageSlot = 0;
inline constexpr int kMarkerImageSlot = 1;
inline constexpr int kCanvasImageSlots = 2;

enum class FontFamily : uint8_t { Proportional, Monospace };

// Which corner of the text's box sits at the given point.
enum class Anchor : uint8_t { LeftTop, LeftBottom, RightBottom, RightTop };

class Painter {
public:
    virtual ~Painter() = default;
    virtual void line_segment(Pos2 a, Pos2 b, Stroke stroke) = 0;
    virtual void polyline(std::span<const Pos2> points, bool closed, Stroke stroke) = 0;
    virtual void convex_polygon(std::span<const Pos2> points, Color fill) = 0;
    // Triangles given by index triples into `vertices`, every vertex in `fill`.
    virtual void triangle_mesh(std::span<const Pos2> vertices, std::span<const uint32_t> indices, Color fill) = 0;
    // A transparent fill means no fill; a zero-width stroke means no outline.
    virtual void rect(ScreenRect rect, Color fill, Stroke outline) = 0;
    virtual void circle_filled(Pos2 centre, float radius, Color fill) = 0;
    virtual void text(Pos2 pos, Anchor anchor, FontFamily family, float size, Color color, std::string_view text) = 0;
    // The image stretched over `rect`.
    virtual void image(ScreenRect rect, const CanvasImage& image) = 0;
};

}  // namespace qel::viewer
