/*
 * Turns the canvas's painting calls into ImGui draw-list primitives, shifting every canvas point
 * by the canvas origin through at() and turning premultiplied colours into ImGui's straight alpha
 * through to_imgui(). Polylines, polygons and meshes too long for one primitive are split into
 * pieces that stay inside the 16-bit vertex range of a draw command. Images are uploaded into the
 * per-slot OpenGL textures of CanvasTextures, again only when their size or version changed, and
 * drawn as textured quads. screen() refills one scratch buffer, so its result holds only until the
 * next call.
 */
#include "viewer/shell/imgui_painter.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <GLFW/glfw3.h>

namespace qel::viewer::shell {

// Undoes premultiplication with rounding: each channel becomes (v*255 + a/2) / a, capped at 255.
// For r=64, a=128 that is (16320+64)/128 = 128. Zero alpha returns transparent black before the
// division.
ImU32 to_imgui(Color c) {
    if (c.a == 0) return IM_COL32(0, 0, 0, 0);
    const auto straight = [&](uint8_t v) { return static_cast<unsigned>(std::min(255u, (v * 255u + c.a / 2u) / c.a)); };
    return IM_COL32(straight(c.r), straight(c.g), straight(c.b), c.a);
}

// Returns a reference into scratch_, which the next call overwrites; each caller hands the result
// to ImGui before calling again.
const ImVector<ImVec2>& ImGuiPainter::screen(std::span<const Pos2> points) {
    scratch_.resize(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) scratch_[static_cast<int>(i)] = at(points[i]);
    return scratch_;
}

void ImGuiPainter::line_segment(Pos2 a, Pos2 b, Stroke stroke) {
    list_.AddLine(at(a), at(b), to_imgui(stroke.color), stroke.width);
}

// One ImGui primitive must stay well inside the 16-bit vertex range of a
// draw command (an anti-aliased polyline takes up to 4 vertices a point), so
// long outlines go out in pieces.
constexpr size_t kMaxPointsPerPrimitive = 8000;

void ImGuiPainter::polyline(std::span<const Pos2> points, bool closed, Stroke stroke) {
    if (points.size() < 2 || stroke.width <= 0.0f) return;
    const ImU32 col = to_imgui(stroke.color);
    if (points.size() <= kMaxPointsPerPrimitive) {
        const auto& pts = screen(points);
        list_.AddPolyline(pts.Data, pts.Size, col, closed ? ImDrawFlags_Closed : ImDrawFlags_None, stroke.width);
        return;
    }
    // Pieces overlap by one point so they join: the start advances by 7999 while each piece takes
    // up to 8000 points. For 20000 points the pieces start at 0, 7999 and 15998 with 8000, 8000
    // and 4002 points. Pieces are drawn open, so a closed outline gets its closing edge as a
    // separate line below.
    for (size_t first = 0; first + 1 < points.size(); first += kMaxPointsPerPrimitive - 1) {
        const size_t count = std::min(kMaxPointsPerPrimitive, points.size() - first);
        const auto& pts = screen(points.subspan(first, count));
        list_.AddPolyline(pts.Data, pts.Size, col, ImDrawFlags_None, stroke.width);
    }
    if (closed) list_.AddLine(at(points.back()), at(points.front()), col, stroke.width);
}

void ImGuiPainter::convex_polygon(std::span<const Pos2> points, Color fill) {
    if (points.size() < 3) return;
    const ImU32 col = to_imgui(fill);
    if (points.size() <= kMaxPointsPerPrimitive) {
        const auto& pts = screen(points);
        list_.AddConvexPolyFilled(pts.Data, pts.Size, col);
        return;
    }
    // A fan of convex pieces that all share the first point.
    std::vector<Pos2> piece;
    // Each piece is the first point plus up to 7999 consecutive points, and the start advances by
    // 7998, so a piece's last point is the next piece's second one and the fans meet without a
    // gap. For 10000 points: indices 1..7999 (a piece of 8000), then 7999..9999 (a piece of 2002).
    // A subset of a convex polygon's vertices, taken in order, is still convex.
    for (size_t first = 1; first + 1 < points.size(); first += kMaxPointsPerPrimitive - 2) {
        const size_t count = std::min(kMaxPointsPerPrimitive - 1, points.size() - first);
        piece.assign(1, points.front());
        piece.insert(piece.end(), points.begin() + static_cast<std::ptrdiff_t>(first),
                     points.begin() + static_cast<std::ptrdiff_t>(first + count));
        const auto& pts = screen(piece);
        list_.AddConvexPolyFilled(pts.Data, pts.Size, col);
    }
}

// Every triangle gets three fresh vertices, so shared vertices are duplicated. An index outside
// the vertices lands at screen (0,0) without the origin shift, and indices past the last full
// multiple of three are dropped. The font atlas's white pixel as UV gives a flat colour. A chunk
// of 8000 triangles is 24000 vertices.
void ImGuiPainter::triangle_mesh(std::span<const Pos2> vertices, std::span<const uint32_t> indices, Color fill) {
    const ImU32 col = to_imgui(fill);
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    // Chunks stay far below the 16-bit index limit of one draw command.
    constexpr size_t kTrianglesPerChunk = 8000;
    const size_t triangles = indices.size() / 3;
    for (size_t first = 0; first < triangles; first += kTrianglesPerChunk) {
        const size_t count = std::min(kTrianglesPerChunk, triangles - first);
        list_.PrimReserve(static_cast<int>(count * 3), static_cast<int>(count * 3));
        for (size_t t = first; t < first + count; ++t) {
            const ImDrawIdx base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
            for (size_t k = 0; k < 3; ++k) {
                const uint32_t i = indices[t * 3 + k];
                list_.PrimWriteVtx(i < vertices.size() ? at(vertices[i]) : ImVec2{}, uv, col);
            }
            list_.PrimWriteIdx(base);
            list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
            list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
        }
    }
}

// Corners are reordered so a rect with min and max swapped still draws. The fill is skipped when
// transparent and the outline when its width is not positive.
void ImGuiPainter::rect(ScreenRect r, Color fill, Stroke outline) {
    const ImVec2 a = at({std::min(r.min.x, r.max.x), std::min(r.min.y, r.max.y)});
    const ImVec2 b = at({std::max(r.min.x, r.max.x), std::max(r.min.y, r.max.y)});
    if (!fill.is_transparent()) list_.AddRectFilled(a, b, to_imgui(fill));
    if (outline.width > 0.0f) list_.AddRect(a, b, to_imgui(outline.color), 0.0f, ImDrawFlags_None, outline.width);
}

void ImGuiPainter::circle_filled(Pos2 centre, float radius, Color fill) {
    list_.AddCircleFilled(at(centre), radius, to_imgui(fill));
}

void ImGuiPainter::text(Pos2 pos, Anchor anchor, FontFamily family, float size, Color color, std::string_view text) {
    ImFont* font = family == FontFamily::Monospace ? fonts_.monospace : fonts_.proportional;
    // A missing font, a non-positive size or empty text draws nothing.
    if (!font || size <= 0.0f || text.empty()) return;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // The extent is measured without wrapping: bottom anchors lift the text by its height, right
    // anchors shift it left by its width, and a left-top anchor draws at pos.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
    ImVec2 p = at(pos);
    if (anchor == Anchor::LeftBottom || anchor == Anchor::RightBottom) p.y -= extent.y;
    if (anchor == Anchor::RightBottom || anchor == Anchor::RightTop) p.x -= extent.x;
    list_.AddText(font, size, p, to_imgui(color), begin, end);
}

}  // namespace qel::viewer::shell

namespace qel::viewer::shell {

void ImGuiPainter::image(ScreenRect rect, const CanvasImage& image) {
    // Skipped when the slot is out of range, either dimension is not positive, or there are fewer
    // pixels than width times height.
    if (image.slot < 0 || image.slot >= kCanvasImageSlots || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return;
    CanvasTextures::Slot& slot = textures_.slots[static_cast<size_t>(image.slot)];
    // A slot whose texture name is 0 has no GL texture to draw into.
    if (slot.name == 0) return;
    const bool same_size = slot.loaded && slot.width == image.width && slot.height == image.height;
    // A version change of the same size replaces the texels in place with glTexSubImage2D; any
    // size change (or an empty slot) reallocates with glTexImage2D.
    if (!same_size || slot.version != image.version) {
        glBindTexture(GL_TEXTURE_2D, slot.name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (same_size)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                            image.pixels.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         image.pixels.data());
        // Records what the texture now holds, so an unchanged image is not uploaded on the next
        // frame.
        slot = {slot.name, true, image.version, image.width, image.height};
    }
    list_.AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(slot.name)), at(rect.min), at(rect.max));
}

}  // namespace qel::viewer::shell
