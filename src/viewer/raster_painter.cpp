#include "viewer/raster_painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_easy_font.h>
#pragma GCC diagnostic pop

namespace qel::viewer {

namespace {

// Pixel index range whose centres (i + 0.5) lie in [lo, hi).
std::pair<int, int> centre_span(float lo, float hi, int limit) {
    const auto clampf = [&](float v) { return std::clamp(v, -1.0f, static_cast<float>(limit) + 1.0f); };
    if (!(lo < hi)) return {0, 0};  // NaN too
    const int a = static_cast<int>(std::ceil(clampf(lo) - 0.5f));
    const int b = static_cast<int>(std::ceil(clampf(hi) - 0.5f));
    return {std::max(a, 0), std::min(b, limit)};
}

// The font takes printable ASCII only: µ becomes u, every other
// character outside it a '?', so no byte indexes past its glyph table.
std::string font_text(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || (c >= 32 && c < 127)) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0xC0) {  // a UTF-8 lead byte: one character
            out.push_back(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB5 ? 'u' : '?');
        } else if (c < 0x80) {
            out.push_back('?');
        }  // continuation bytes belong to the character already written
    }
    return out;
}

// The font's line height in its own units; a text of size s is scaled by
// s / kFontLine.
constexpr float kFontLine = 12.0f;
constexpr size_t kMaxTextChars = 4096;

}  // namespace

RasterPainter::RasterPainter(int width, int height, Color background)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), background.packed()) {}

void RasterPainter::blend(uint32_t& dst, Color src) const {
    if (src.a == 255) {
        dst = src.packed();
        return;
    }
    // As the window's renderer and SVG viewers blend: the colour made
    // straight (which clamps a channel brighter than its alpha allows),
    // then s a + d (1 - a).
    const Color s = straight_alpha(src);
    const Color d = Color::from_packed(dst);
    const unsigned a = s.a, keep = 255u - s.a;
    const auto mix = [&](uint8_t sv, uint8_t dv) { return static_cast<uint8_t>((sv * a + dv * keep + 127u) / 255u); };
    dst = Color{mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b), static_cast<uint8_t>(a + (d.a * keep + 127u) / 255u)}.packed();
}

void RasterPainter::fill_pixels(int x0, int y0, int x1, int y1, Color fill) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width_);
    y1 = std::min(y1, height_);
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (int x = x0; x < x1; ++x) blend(row[x], fill);
    }
}

void RasterPainter::fill_polygon(std::span<const Pos2> points, Color fill) {
    if (points.size() < 3 || fill.is_transparent()) return;
    float ymin = points[0].y, ymax = points[0].y;
    for (const Pos2& p : points) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    const auto [r0, r1] = centre_span(ymin, ymax, height_);
    for (int y = r0; y < r1; ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        crossings_.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const Pos2 a = points[i], b = points[(i + 1) % points.size()];
            // Half-open in y, so a vertex on the scanline counts once.
            if ((a.y <= cy) == (b.y <= cy)) continue;
            crossings_.push_back(a.x + (cy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(crossings_.begin(), crossings_.end());
        uint32_t* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (size_t k = 0; k + 1 < crossings_.size(); k += 2) {
            const auto [c0, c1] = centre_span(crossings_[k], crossings_[k + 1], width_);
            for (int x = c0; x < c1; ++x) blend(row[x], fill);
        }
    }
}

void RasterPainter::line_segment(Pos2 a, Pos2 b, Stroke stroke) {
    if (!(stroke.width > 0.0f) || stroke.color.is_transparent()) return;
    // A line at least a pixel wide, so that a thin line leaves one pixel
    // in each row or column it crosses.
    const float half = std::max(stroke.width, 1.0f) / 2.0f;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 1e-6f)) return;
    const float nx = -dy / len * half, ny = dx / len * half;
    const std::array<Pos2, 4> quad{Pos2{a.x + nx, a.y + ny}, Pos2{b.x + nx, b.y + ny}, Pos2{b.x - nx, b.y - ny},
                                   Pos2{a.x - nx, a.y - ny}};
    fill_polygon(quad, stroke.color);
}

void RasterPainter::polyline(std::span<const Pos2> points, bool closed, Stroke stroke) {
    if (points.size() < 2) return;
    for (size_t i = 0; i + 1 < points.size(); ++i) line_segment(points[i], points[i + 1], stroke);
    if (closed && points.size() > 2) line_segment(points.back(), points.front(), stroke);
}

void RasterPainter::convex_polygon(std::span<const Pos2> points, Color fill) { fill_polygon(points, fill); }

void RasterPainter::triangle_mesh(std::span<const Pos2> vertices, std::span<const uint32_t> indices, Color fill) {
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        if (indices[t] >= vertices.size() || indices[t + 1] >= vertices.size() || indices[t + 2] >= vertices.size())
            continue;
        const std::array<Pos2, 3> tri{vertices[indices[t]], vertices[indices[t + 1]], vertices[indices[t + 2]]};
        fill_polygon(tri, fill);
    }
}

void RasterPainter::rect(ScreenRect r, Color fill, Stroke outline) {
    const float x0 = std::min(r.min.x, r.max.x), x1 = std::max(r.min.x, r.max.x);
    const float y0 = std::min(r.min.y, r.max.y), y1 = std::max(r.min.y, r.max.y);
    if (!fill.is_transparent()) {
        const auto [c0, c1] = centre_span(x0, x1, width_);
        const auto [r0, r1] = centre_span(y0, y1, height_);
        fill_pixels(c0, r0, c1, r1, fill);
    }
    if (outline.width > 0.0f && !outline.color.is_transparent()) {
        // The outline's band straddles the border, corners covered once.
        const float w = std::max(outline.width, 1.0f) / 2.0f;
        const std::array<std::array<float, 4>, 4> bands{{{x0 - w, y0 - w, x1 + w, y0 + w},
                                                         {x0 - w, y1 - w, x1 + w, y1 + w},
                                                         {x0 - w, y0 + w, x0 + w, y1 - w},
                                                         {x1 - w, y0 + w, x1 + w, y1 - w}}};
        for (const auto& b : bands) {
            const auto [c0, c1] = centre_span(b[0], b[2], width_);
            const auto [r0, r1] = centre_span(b[1], b[3], height_);
            fill_pixels(c0, r0, c1, r1, outline.color);
        }
    }
}

void RasterPainter::circle_filled(Pos2 centre, float radius, Color fill) {
    if (!(radius > 0.0f) || fill.is_transparent()) return;
    const auto [r0, r1] = centre_span(centre.y - radius, centre.y + radius, height_);
    for (int y = r0; y < r1; ++y) {
        const float dy = static_cast<float>(y) + 0.5f - centre.y;
        const float half = std::sqrt(std::max(0.0f, radius * radius - dy * dy));
        const auto [c0, c1] = centre_span(centre.x - half, centre.x + half, width_);
        fill_pixels(c0, y, c1, y + 1, fill);
    }
}

void RasterPainter::text(Pos2 pos, Anchor anchor, FontFamily, float size, Color color, std::string_view text) {
    if (!(size > 0.0f) || text.empty() || color.is_transparent()) return;
    // No picture is wider than 16384 pixels, which 4096 characters of any
    // size of at least a pixel fill; the font's vertex buffer stays small.
    std::string chars = font_text(text.substr(0, 4 * kMaxTextChars));
    if (chars.size() > kMaxTextChars) chars.resize(kMaxTextChars);
    const float scale = size / kFontLine;
    const float w = static_cast<float>(stb_easy_font_width(chars.data())) * scale;
    const float lines = static_cast<float>(1 + std::count(chars.begin(), chars.end(), '\n'));
    const float h = lines * size;
    Pos2 at = pos;
    if (anchor == Anchor::LeftBottom || anchor == Anchor::RightBottom) at.y -= h;
    if (anchor == Anchor::RightBottom || anchor == Anchor::RightTop) at.x -= w;
    // Each quad is 4 vertices of 16 bytes; no glyph has more than 16 quads.
    std::vector<char> buffer(chars.size() * 16 * 64 + 64);
    const int quads = stb_easy_font_print(0.0f, 0.0f, chars.data(), nullptr, buffer.data(), static_cast<int>(buffer.size()));
    for (int q = 0; q < quads; ++q) {
        // The font's quads are axis-aligned strokes a unit thick: each is
        // filled as its box, at least a pixel thick, so small texts keep
        // every stroke.
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int k = 0; k < 4; ++k) {
            float xy[2];
            std::copy_n(buffer.data() + (q * 4 + k) * 16, sizeof xy, reinterpret_cast<char*>(xy));
            // Glyphs sit a unit below the line's top in the font's cell.
            const float x = at.x + xy[0] * scale, y = at.y + (xy[1] + 1.5f) * scale;
            x0 = k ? std::min(x0, x) : x;
            x1 = k ? std::max(x1, x) : x;
            y0 = k ? std::min(y0, y) : y;
            y1 = k ? std::max(y1, y) : y;
        }
        const auto widen = [](float& lo, float& hi) {
            if (hi - lo >= 1.0f) return;
            const float mid = (lo + hi) / 2.0f;
            lo = mid - 0.5f;
            hi = mid + 0.5f;
        };
        widen(x0, x1);
        widen(y0, y1);
        rect({{x0, y0}, {x1, y1}}, color, {});
    }
}

void RasterPainter::image(ScreenRect rect, const CanvasImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return;
    const auto [c0, c1] = centre_span(rect.min.x, rect.max.x, width_);
    const auto [r0, r1] = centre_span(rect.min.y, rect.max.y, height_);
    const float sx = static_cast<float>(image.width) / rect.width();
    const float sy = static_cast<float>(image.height) / rect.height();
    for (int y = r0; y < r1; ++y) {
        const int iy = std::clamp(static_cast<int>((static_cast<float>(y) + 0.5f - rect.min.y) * sy), 0, image.height - 1);
        const uint32_t* in = image.pixels.data() + static_cast<size_t>(iy) * static_cast<size_t>(image.width);
        uint32_t* row = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
        for (int x = c0; x < c1; ++x) {
            const int ix = std::clamp(static_cast<int>((static_cast<float>(x) + 0.5f - rect.min.x) * sx), 0, image.width - 1);
            const Color s = Color::from_packed(in[ix]);  // straight alpha
            if (s.a == 0) continue;
            const auto pre = [&](uint8_t v) { return static_cast<uint8_t>((v * s.a + 127u) / 255u); };
            blend(row[x], {pre(s.r), pre(s.g), pre(s.b), s.a});  // blend takes premultiplied colours
        }
    }
}

}  // namespace qel::viewer
