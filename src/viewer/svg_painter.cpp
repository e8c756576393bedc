/*
 * Implements Painter by appending one SVG element per primitive to a text body, which finish wraps
 * into a complete document clipped to the picture size. The constructor writes the background
 * rectangle first, so every later element paints over it in call order. All coordinates go through
 * num and all colours through paint. Canvas images are encoded as PNG and embedded as base64 data
 * URLs. Calls that would show nothing append nothing: a non-positive or NaN width or size, a
 * transparent colour, or too few points.
 */
#include "viewer/svg_painter.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "util/xml_text.hpp"
#include "viewer/png_encode.hpp"

namespace qel::viewer {

namespace {

// Screen coordinates with a tenth of a pixel; a far-off point (a large
// shape's vertex outside the picture) is pulled in to where it still lies
// outside, and NaN becomes 0, so every number is a valid SVG number.
std::string num(float v) {
    if (!std::isfinite(v)) v = std::isnan(v) ? 0.0f : std::copysign(1e7f, v);
    // The ±1e7 bound also limits the formatted length; 1e7 is exactly representable in f32.
    v = std::clamp(v, -1e7f, 1e7f);
    // Example: 12.0 formats as "12.0" and loses its ".0". -0.04 formats as "-0.0", becomes "-0",
    // then "0".
    std::string s = fmt::format("{:.1f}", v);
    if (s.size() > 2 && s.ends_with(".0")) s.resize(s.size() - 2);
    if (s == "-0") s = "0";
    return s;
}

// ` attribute`="#rrggbb" plus ` attribute-opacity` when translucent.
std::string paint(std::string_view attribute, Color c) {
    // The colour goes through straight_alpha before its channels are written. Opacity is alpha/255
    // with three decimals, e.g. a = 128 gives 0.502.
    const Color s = straight_alpha(c);
    std::string out = fmt::format(" {}=\"#{:02x}{:02x}{:02x}\"", attribute, s.r, s.g, s.b);
    if (s.a != 255) out += fmt::format(" {}-opacity=\"{:.3f}\"", attribute, s.a / 255.0);
    return out;
}

std::string stroke_attributes(Stroke stroke) {
    // Widths below one pixel are written as 1, so hairlines stay visible.
    return paint("stroke", stroke.color) + fmt::format(" stroke-width=\"{}\"", num(std::max(stroke.width, 1.0f)));
}

// Points become "x,y" pairs separated by single spaces, the form an SVG points attribute takes.
std::string points_attribute(std::span<const Pos2> points) {
    std::string out;
    for (const Pos2& p : points) {
        if (!out.empty()) out += ' ';
        out += num(p.x);
        out += ',';
        out += num(p.y);
    }
    return out;
}

// Standard padded base64. Each full group of three bytes becomes four digits, and a tail of one or
// two bytes becomes two or three digits padded with '=' to four. Example: five bytes give one full
// group plus a two-byte tail, which is eight characters ending in one '='.
std::string base64(std::span<const uint8_t> bytes) {
    static constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Reserves the exact output length, counting a partial group of three as a whole one.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // i + 2 < size stops before a partial group, leaving 0, 1 or 2 bytes for the tail.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int k = 3; k >= 0; --k) out += kDigits[(v >> (6 * k)) & 63];
    }
    if (const size_t rest = bytes.size() - i; rest > 0) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (rest > 1 ? uint32_t{bytes[i + 1]} << 8 : 0u);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += rest > 1 ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

SvgPainter::SvgPainter(int width, int height, Color background)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    // The background is the first element, so it lies beneath everything drawn later.
    body_ += fmt::format("<rect width=\"{}\" height=\"{}\"{}/>\n", width_, height_, paint("fill", background));
}

std::string SvgPainter::finish() const {
    // The picture is clipped to its own size: the canvas's large shapes
    // reach past it.
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\">\n"
        "<defs><clipPath id=\"canvas\"><rect width=\"{0}\" height=\"{1}\"/></clipPath></defs>\n"
        "<g clip-path=\"url(#canvas)\" stroke-linecap=\"butt\" shape-rendering=\"crispEdges\">\n{2}</g>\n</svg>\n",
        width_, height_, body_);
}

void SvgPainter::line_segment(Pos2 a, Pos2 b, Stroke stroke) {
    // The negated comparison also rejects a NaN width.
    if (!(stroke.width > 0.0f) || stroke.color.is_transparent()) return;
    body_ += fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"{}/>\n", num(a.x), num(a.y), num(b.x), num(b.y),
                         stroke_attributes(stroke));
}

void SvgPainter::polyline(std::span<const Pos2> points, bool closed, Stroke stroke) {
    if (points.size() < 2 || !(stroke.width > 0.0f) || stroke.color.is_transparent()) return;
    // Closed outlines use polygon and open ones polyline; fill none makes only the stroke show.
    body_ += fmt::format("<{} points=\"{}\" fill=\"none\"{}/>\n", closed ? "polygon" : "polyline",
                         points_attribute(points), stroke_attributes(stroke));
}

void SvgPainter::convex_polygon(std::span<const Pos2> points, Color fill) {
    // Fewer than three points enclose no area, so nothing is written.
    if (points.size() < 3 || fill.is_transparent()) return;
    body_ += fmt::format("<polygon points=\"{}\"{}/>\n", points_attribute(points), paint("fill", fill));
}

void SvgPainter::triangle_mesh(std::span<const Pos2> vertices, std::span<const uint32_t> indices, Color fill) {
    if (fill.is_transparent()) return;
    // One path of the triangles; they tile their polygon, so the nonzero
    // rule fills each point once, as the triangles painted one by one do.
    std::string d;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        // Index triples naming a vertex out of range are skipped instead of read; a trailing
        // incomplete triple is left out by the loop bound.
        if (indices[t] >= vertices.size() || indices[t + 1] >= vertices.size() || indices[t + 2] >= vertices.size())
            continue;
        const Pos2 a = vertices[indices[t]], b = vertices[indices[t + 1]], c = vertices[indices[t + 2]];
        // Every triangle wound one way, so that touching ones never cancel.
        const float cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // A negative cross product swaps b and c, so every triangle is emitted with the same
        // orientation. Example: a=(0,0), b=(0,1), c=(1,0) gives cross = 0 - 1 = -1, so the path
        // runs a, c, b.
        const Pos2 second = cross >= 0.0f ? b : c, third = cross >= 0.0f ? c : b;
        d += fmt::format("M{} {}L{} {}L{} {}Z", num(a.x), num(a.y), num(second.x), num(second.y), num(third.x),
                         num(third.y));
    }
    // If every triple was skipped, no empty path element is written.
    if (d.empty()) return;
    body_ += fmt::format("<path d=\"{}\"{}/>\n", d, paint("fill", fill));
}

void SvgPainter::rect(ScreenRect r, Color fill, Stroke outline) {
    // Corners are ordered first, so a rectangle given with min and max swapped still gets a
    // non-negative width and height.
    const float x0 = std::min(r.min.x, r.max.x), x1 = std::max(r.min.x, r.max.x);
    const float y0 = std::min(r.min.y, r.max.y), y1 = std::max(r.min.y, r.max.y);
    const bool filled = !fill.is_transparent();
    const bool outlined = outline.width > 0.0f && !outline.color.is_transparent();
    if (!filled && !outlined) return;
    // Clamping before subtracting keeps width and height consistent with the clamped x and y that
    // are written.
    const float cx0 = std::clamp(x0, -1e7f, 1e7f), cy0 = std::clamp(y0, -1e7f, 1e7f);
    const float cx1 = std::clamp(x1, -1e7f, 1e7f), cy1 = std::clamp(y1, -1e7f, 1e7f);
    // An outline-only rectangle gets an explicit fill of none, since SVG fills shapes black by
    // default.
    body_ += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"{}{}/>\n", num(cx0), num(cy0), num(cx1 - cx0),
                         num(cy1 - cy0), filled ? paint("fill", fill) : std::string(" fill=\"none\""),
                         outlined ? stroke_attributes(outline) : std::string());
}

void SvgPainter::circle_filled(Pos2 centre, float radius, Color fill) {
    if (!(radius > 0.0f) || fill.is_transparent()) return;
    body_ += fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\"{}/>\n", num(centre.x), num(centre.y), num(radius),
                         paint("fill", fill));
}

void SvgPainter::text(Pos2 pos, Anchor anchor, FontFamily family, float size, Color color, std::string_view text) {
    if (!(size > 0.0f) || text.empty() || color.is_transparent()) return;
    // The two Right anchors end the text at pos.x through text-anchor end. The two Bottom anchors
    // put the bottom of the whole block at pos.y.
    const bool right = anchor == Anchor::RightBottom || anchor == Anchor::RightTop;
    const bool bottom = anchor == Anchor::LeftBottom || anchor == Anchor::RightBottom;
    const std::string_view font = family == FontFamily::Monospace ? "DejaVu Sans Mono, monospace" : "DejaVu Sans, sans-serif";
    // One element a line; the lines stack down from the anchor's top, or
    // up from its bottom.
    std::vector<std::string_view> lines;
    // Splitting on '\n' keeps empty pieces, so "a\n\nb" gives three lines and the blank middle one
    // still takes up a line's height.
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // Example: a bottom anchor with size 12, three lines and pos.y = 100 gives top = 64 and
    // baselines 73.6, 85.6 and 97.6.
    const float top = bottom ? pos.y - size * static_cast<float>(lines.size()) : pos.y;
    for (size_t k = 0; k < lines.size(); ++k) {
        // Empty lines are skipped but still advance k, so the lines after them keep their
        // positions.
        if (lines[k].empty()) continue;
        // The baseline sits at about 80% of the line height.
        const float baseline = top + size * (static_cast<float>(k) + 0.8f);
        // Each line is escaped with util::xml_escaped before it becomes element text.
        body_ += fmt::format("<text x=\"{}\" y=\"{}\" font-family=\"{}\" font-size=\"{}\"{}{}>{}</text>\n", num(pos.x),
                             num(baseline), font, num(size), right ? " text-anchor=\"end\"" : "", paint("fill", color),
                             util::xml_escaped(lines[k]));
    }
}

void SvgPainter::image(ScreenRect rect, const CanvasImage& image) {
    const std::vector<uint8_t> png = encode_png(image.width, image.height, image.pixels);
    // An empty result from encode_png writes no image element.
    if (png.empty()) return;
    // preserveAspectRatio none stretches the picture to the rectangle, and pixelated rendering
    // keeps its pixels sharp when scaled up.
    body_ += fmt::format(
        "<image x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" preserveAspectRatio=\"none\" "
        "style=\"image-rendering:pixelated\" href=\"data:image/png;base64,{}\"/>\n",
        num(rect.min.x), num(rect.min.y), num(rect.width()), num(rect.height()), base64(png));
}

}  // namespace qel::viewer
