/*
 * RecordingPainter implements each Painter primitive by appending one Op to the public `ops`
 * vector, in call order, and draws nothing. Tests paint through it and then filter the log with
 * of, texts_containing and with_color, each of which returns copies. Op is a single flat record
 * for every kind, so fields are reused by kind. `width` holds a stroke width, a circle radius or a
 * text size; image ops keep their pixels in `indices` and their height as decimal text in `text`.
 */
#pragma once
// A painter that records every primitive, for tests of the canvas drawing.
#include <string>
#include <vector>

#include "viewer/painter.hpp"

namespace qel::viewer::testing {

// One value per Painter override below.
enum class OpKind { Line, Polyline, ConvexPolygon, Mesh, Rect, Circle, Text, Image };

struct Op {
    OpKind kind;
    std::vector<Pos2> points;  // line: 2; rect: min, max; circle: centre; text: position
    // Triangle indices for meshes; image ops reuse this field for their packed pixels.
    std::vector<uint32_t> indices;
    Color color;               // stroke, fill or text colour
    Color fill;                // rect fill
    float width = 0.0f;        // stroke width, circle radius or text size
    bool closed = false;
    Anchor anchor = Anchor::LeftTop;
    FontFamily family = FontFamily::Proportional;
    std::string text;
    int slot = 0;           // image
    uint64_t version = 0;   // image
};

class RecordingPainter final : public Painter {
public:
    std::vector<Op> ops;

    // The brace lists depend on Op's field order: kind, points, indices, color, fill, width,
    // closed. Reordering the fields would silently change what is recorded.
    void line_segment(Pos2 a, Pos2 b, Stroke s) override { ops.push_back({OpKind::Line, {a, b}, {}, s.color, {}, s.width}); }
    void polyline(std::span<const Pos2> p, bool closed, Stroke s) override {
        ops.push_back({OpKind::Polyline, {p.begin(), p.end()}, {}, s.color, {}, s.width, closed});
    }
    void convex_polygon(std::span<const Pos2> p, Color fill) override {
        ops.push_back({OpKind::ConvexPolygon, {p.begin(), p.end()}, {}, fill});
    }
    void triangle_mesh(std::span<const Pos2> v, std::span<const uint32_t> i, Color fill) override {
        ops.push_back({OpKind::Mesh, {v.begin(), v.end()}, {i.begin(), i.end()}, fill});
    }
    // The outline colour goes into `color` and the fill into `fill`, so colour filters match a
    // rectangle by its outline.
    void rect(ScreenRect r, Color fill, Stroke outline) override {
        ops.push_back({OpKind::Rect, {r.min, r.max}, {}, outline.color, fill, outline.width});
    }
    void circle_filled(Pos2 c, float radius, Color fill) override {
        ops.push_back({OpKind::Circle, {c}, {}, fill, {}, radius});
    }
    void text(Pos2 pos, Anchor anchor, FontFamily family, float size, Color color, std::string_view t) override {
        Op op{OpKind::Text, {pos}, {}, color, {}, size};
        op.anchor = anchor;
        op.family = family;
        op.text = std::string(t);
        ops.push_back(std::move(op));
    }

    // Image width is stored as a float in `width` and height as a decimal string in `text`, since
    // Op has no dedicated fields for them.
    void image(ScreenRect r, const CanvasImage& image) override {
        Op op{OpKind::Image, {r.min, r.max}};
        op.indices.assign(image.pixels.begin(), image.pixels.end());  // the pixels
        op.width = static_cast<float>(image.width);
        op.text = std::to_string(image.height);
        op.slot = image.slot;
        op.version = image.version;
        ops.push_back(std::move(op));
    }

    std::vector<Op> of(OpKind kind) const {
        std::vector<Op> out;
        for (const Op& op : ops)
            if (op.kind == kind) out.push_back(op);
        return out;
    }
    std::vector<Op> texts_containing(std::string_view needle) const {
        std::vector<Op> out;
        for (const Op& op : ops)
            if (op.kind == OpKind::Text && op.text.find(needle) != std::string::npos) out.push_back(op);
        return out;
    }
    // Compares only `color`, over ops of every kind. A rectangle therefore matches by its outline
    // colour, not its fill.
    std::vector<Op> with_color(Color c) const {
        std::vector<Op> out;
        for (const Op& op : ops)
            if (op.color == c) out.push_back(op);
        return out;
    }
};

}  // namespace qel::viewer::testing
