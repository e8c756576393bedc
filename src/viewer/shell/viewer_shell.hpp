#pragma once
// One frame of the viewer window: the left panel (cells, hierarchy,
// switches, layers, instructions), the right panel (design structure), the
// bottom panel (DRC results) and the canvas, laid out again every frame
// from the LayoutViewer's state with ImGui.
#include <optional>
#include <string>

#include <imgui.h>

#include "viewer/layout_viewer.hpp"
#include "viewer/shell/imgui_painter.hpp"

namespace qel::viewer::shell {

class ViewerShell {
public:
    // `textures`: the OpenGL textures of the canvas's images.
    ViewerShell(LayoutViewer& viewer, const Fonts& fonts, CanvasTextures& textures)
        : v_(viewer), fonts_(fonts), textures_(textures) {}

    // Called once per frame between ImGui::NewFrame and ImGui::Render.
    void update();

private:
    void left_panel(float height);
    void right_panel(float x, float height);
    void bottom_panel(float x, float y, float width);
    void canvas(ImVec2 pos, ImVec2 size);

    void draw_cell_selector();
    void draw_hierarchy_node(CellId id, const std::string* label, std::optional<CellId>& clicked, int depth);
    void layer_rows();
    void design_structure();
    void drc_results();
    void heading(const char* text);
    void small_text(const char* text);

    LayoutViewer& v_;
    const Fonts& fonts_;
    CanvasTextures& textures_;
    float left_width_ = 200.0f;
    float right_width_ = 300.0f;
    float bottom_height_ = 150.0f;
    bool primary_dragging_ = false;
};

}  // namespace qel::viewer::shell
