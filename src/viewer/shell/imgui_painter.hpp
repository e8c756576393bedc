#pragma once
// The canvas painter on an ImGui draw list. Canvas coordinates are shifted
// by the canvas's screen position; colours arrive premultiplied and leave
// in ImGui's straight-alpha form.
#include <array>
#include <cstdint>

#include <imgui.h>

#include "viewer/painter.hpp"

namespace qel::viewer::shell {

struct Fonts {
    ImFont* ui = nullptr;
    ImFont* heading = nullptr;
    ImFont* small = nullptr;
    ImFont* proportional = nullptr;  // canvas texts
    ImFont* monospace = nullptr;
};

ImU32 to_imgui(Color c);

// The OpenGL textures of the canvas's images, one per image slot, and what
// each holds, so that an image whose version did not change since the last
// frame is drawn without uploading it again. Owned by the window (its GL
// context), kept from frame to frame.
struct CanvasTextures {
    struct Slot {
        unsigned name = 0;
        bool loaded = false;
        uint64_t version = 0;
        int width = 0;
        int height = 0;
    };
    std::array<Slot, kCanvasImageSlots> slots;
};

class ImGuiPainter final : public Painter {
public:
    // `textures`: where the images go (one image per slot and frame).
    ImGuiPainter(ImDrawList& list, ImVec2 origin, const Fonts& fonts, CanvasTextures& textures)
        : list_(list), origin_(origin), fonts_(fonts), textures_(textures) {}

    void line_segment(Pos2 a, Pos2 b, Stroke stroke) override;
    void polyline(std::span<const Pos2> points, bool closed, Stroke stroke) override;
    void convex_polygon(std::span<const Pos2> points, Color fill) override;
    void triangle_mesh(std::span<const Pos2> vertices, std::span<const uint32_t> indices, Color fill) override;
    void rect(ScreenRect rect, Color fill, Stroke outline) override;
    void circle_filled(Pos2 centre, float radius, Color fill) override;
    void text(Pos2 pos, Anchor anchor, FontFamily family, float size, Color color, std::string_view text) override;
    void image(ScreenRect rect, const CanvasImage& image) override;

private:
    ImVec2 at(Pos2 p) const { return {p.x + origin_.x, p.y + origin_.y}; }
    const ImVector<ImVec2>& screen(std::span<const Pos2> points);

    ImDrawList& list_;
    ImVec2 origin_;
    const Fonts& fonts_;
    CanvasTextures& textures_;
    ImVector<ImVec2> scratch_;
};

}  // namespace qel::viewer::shell
