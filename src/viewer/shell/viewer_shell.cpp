/*
 * Lays out the viewer each frame as four fixed ImGui windows: a left panel (cell list, hierarchy,
 * toggles, layers), a right panel (design structure), an optional bottom panel of DRC results, and
 * the canvas in the middle. update() clamps the remembered panel sizes, draws the panels, then the
 * canvas, and records how long this took. Each panel reads its size back after Begin, so a size
 * the user drags is kept for the next frame. Clicks in lists and trees are gathered into an
 * optional and only applied to the viewer state once the list is drawn. The canvas turns ImGui's
 * mouse state into a CanvasInput, passes it to the viewer, then paints through an ImGuiPainter
 * clipped to the canvas.
 */
#include "viewer/shell/viewer_shell.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <imgui_stdlib.h>

#include "viewer/cell_list.hpp"
#include "viewer/panel_text.hpp"

namespace qel::viewer::shell {

namespace {

constexpr float kMinPanelWidth = 96.0f;
constexpr float kMinBottomHeight = 20.0f;
// Pixels of zoom scroll per wheel line.
constexpr float kScrollPixelsPerLine = 50.0f;
// Deep enough for any real hierarchy; an instance cycle opened level by
// level stops here.
constexpr int kMaxTreeDepth = 64;

// Panels sit where the code puts them; NoSavedSettings keeps ImGui's settings file from restoring
// another layout.
constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;

ImVec4 rgb(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

void text(const std::string& s) { ImGui::TextUnformatted(s.c_str(), s.c_str() + s.size()); }

// Dummy reserves 15x15 pixels of layout; the square is drawn at the cursor position read before
// Dummy moved it.
void swatch(ImU32 color) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(15.0f, 15.0f));
    ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + 15.0f, p.y + 15.0f), color);
}

}  // namespace

void ViewerShell::heading(const char* s) {
    ImGui::PushFont(fonts_.heading);
    ImGui::TextUnformatted(s);
    ImGui::PopFont();
}

void ViewerShell::small_text(const char* s) {
    ImGui::PushFont(fonts_.small);
    ImGui::TextUnformatted(s);
    ImGui::PopFont();
}

// The frame time covers only building the UI and painting into draw lists, not the GPU rendering
// that follows.
void ViewerShell::update() {
    const auto start = std::chrono::steady_clock::now();
    const ImVec2 size = ImGui::GetMainViewport()->Size;
    const float h = size.y;
    // Panels keep at least their minimum and leave the canvas a little room.
    left_width_ = std::clamp(left_width_, kMinPanelWidth, std::max(kMinPanelWidth, size.x * 0.45f));
    right_width_ = std::clamp(right_width_, kMinPanelWidth, std::max(kMinPanelWidth, size.x * 0.45f));
    // At least 1 pixel, so the canvas never gets a zero or negative width when the panels fill the
    // window.
    const float middle = std::max(1.0f, size.x - left_width_ - right_width_);

    left_panel(h);
    right_panel(size.x - right_width_, h);
    float canvas_height = h;
    // The bottom panel exists only while violations are shown; it takes its height, at most 80% of
    // the window (640 of 800), from the canvas.
    if (v_.show_drc_violations) {
        bottom_height_ = std::clamp(bottom_height_, kMinBottomHeight, std::max(kMinBottomHeight, h * 0.8f));
        canvas_height = std::max(1.0f, h - bottom_height_);
        bottom_panel(left_width_, canvas_height, middle);
    }
    canvas(ImVec2(left_width_, 0.0f), ImVec2(middle, canvas_height));
    v_.frame_time_ms =
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// ---- left panel -------------------------------------------------------------

void ViewerShell::left_panel(float h) {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(left_width_, h));
    // The height is pinned to the window height while the width may be dragged down to 96.
    ImGui::SetNextWindowSizeConstraints(ImVec2(kMinPanelWidth, h), ImVec2(FLT_MAX, h));
    ImGui::Begin("##left_panel", nullptr, kPanelFlags);
    // Keeps the width the user dragged to for the next frame's clamp.
    left_width_ = ImGui::GetWindowWidth();

    heading("Cells");
    ImGui::TextUnformatted("Filter:");
    ImGui::SameLine();
    // Leaves about 30 pixels for the clear button on the same line, but never narrower than 40.
    ImGui::SetNextItemWidth(std::max(40.0f, ImGui::GetContentRegionAvail().x - 30.0f));
    ImGui::InputText("##filter", &v_.filter_text);
    ImGui::SameLine();
    if (ImGui::Button("x")) v_.filter_text.clear();
    ImGui::Separator();
    draw_cell_selector();

    ImGui::Separator();
    ImGui::TextUnformatted("Hierarchy:");
    ImGui::BeginChild("cell_hier_scroll", ImVec2(0.0f, 160.0f));
    std::optional<CellId> clicked;
    for (CellId top : v_.top_cells) draw_hierarchy_node(top, nullptr, clicked, 0);
    ImGui::EndChild();
    // Applied after EndChild so the selection does not change while the tree is still being drawn.
    if (clicked) v_.set_selected_cell(*clicked);

    ImGui::Separator();
    ImGui::Checkbox("Show DRC Violations", &v_.show_drc_violations);
    ImGui::Checkbox("Show Cell AABB", &v_.show_cell_aabb);
    ImGui::Checkbox("Show DRC Halos (master)", &v_.show_drc_halos);
    // A local copy so the change goes through set_show_instance_origins instead of writing the
    // flag directly.
    bool origins = v_.show_instance_origins;
    if (ImGui::Checkbox("Show Instance Origins", &origins)) v_.set_show_instance_origins(origins);

    ImGui::Separator();
    ImGui::Checkbox("Ruler (drag LMB)", &v_.ruler_mode);
    ImGui::SameLine();
    if (ImGui::Button("Clear")) {
        v_.ruler_start.reset();
        v_.ruler_end.reset();
    }

    ImGui::Separator();
    heading("Layers");
    small_text("Columns: shape visibility | DRC halo");
    layer_rows();

    ImGui::Separator();
    ImGui::TextUnformatted("Instructions:");
    small_text("- Right Click: Pan");
    small_text("- Scroll: Zoom");
    ImGui::End();
}

void ViewerShell::draw_cell_selector() {
    ImGui::BeginChild("cell_list_scroll", ImVec2(0.0f, 160.0f));
    std::optional<CellId> clicked;
    const std::vector<CellId> cells = v_.filtered_cells();
    ImGuiListClipper clipper;
    // Only visible rows are laid out; the count is capped at INT32_MAX because the clipper takes
    // an int.
    clipper.Begin(static_cast<int>(std::min<size_t>(cells.size(), INT32_MAX)));
    while (clipper.Step()) {
        for (int row_index = clipper.DisplayStart; row_index < clipper.DisplayEnd; ++row_index) {
            const CellId id = cells[static_cast<size_t>(row_index)];
            const library::Cell* cell = v_.library().get_cell(id);
            // The cell id as ImGui ID keeps rows with the same text apart.
            ImGui::PushID(static_cast<int>(id.value));
            const std::string row = cell_row_text(cell->name, v_.is_top_cell(id));
            if (ImGui::Selectable(row.c_str(), v_.selected_cell == id)) clicked = id;
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    if (clicked) v_.set_selected_cell(*clicked);
}

// Cells with instances become tree nodes whose children are their instances labelled "instance
// (master)"; cells without become selectable leaves. A missing cell draws nothing, and depth above
// 64 stops the recursion.
void ViewerShell::draw_hierarchy_node(CellId id, const std::string* label, std::optional<CellId>& clicked,
                                      int depth) {
    const library::Cell* cell = v_.library().get_cell(id);
    if (!cell || depth > kMaxTreeDepth) return;
    const std::string& node_text = label ? *label : cell->name;
    const bool selected = v_.selected_cell == id;
    if (!cell->instances().empty()) {
        // The ID holds both the cell id and the label, so one cell under different labels opens
        // and closes independently.
        const std::string hier_id = fmt::format("hier_{}_{}", id.value, node_text);
        const bool open = ImGui::TreeNodeEx(hier_id.c_str(), ImGuiTreeNodeFlags_None, "%s", node_text.c_str());
        // A click selects the cell unless it only toggled the node open or closed.
        if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) clicked = id;
        // Tree nodes are drawn without a selected state, so the selection is shown by an outline
        // around the item.
        if (selected)
            ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                                IM_COL32(173, 216, 230, 255), 0.0f, ImDrawFlags_None, 1.0f);
        if (open) {
            int index = 0;
            for (const library::Instance& inst : cell->instances()) {
                const library::Cell* master = v_.library().get_cell(inst.cell_id);
                const std::string child_label =
                    fmt::format("{} ({})", inst.name, master ? master->name : std::string("Unknown"));
                // Per-child index IDs keep two instances of the same master with the same name
                // apart.
                ImGui::PushID(index++);
                draw_hierarchy_node(inst.cell_id, &child_label, clicked, depth + 1);
                ImGui::PopID();
            }
            ImGui::TreePop();
        }
        return;
    }
    ImGui::PushID(fmt::format("leaf_{}_{}", id.value, node_text).c_str());
    if (ImGui::Selectable(node_text.c_str(), selected)) clicked = id;
    ImGui::PopID();
}

void ViewerShell::layer_rows() {
    for (auto& [id, style] : v_.view_config.styles()) {
        // A layer's halo flag is created false the first time it is listed; the reference points
        // into the map, so the checkbox writes it back.
        bool& halo = v_.halo_flags.try_emplace(id, false).first->second;
        // Layer in the high 16 bits, datatype in the low: layer 3, datatype 7 gives 0x30007.
        ImGui::PushID(static_cast<int>((uint32_t{id.layer} << 16) | id.datatype));
        swatch(to_imgui(Color::from_packed(style.color)));
        ImGui::SameLine();
        ImGui::Checkbox(style.name.c_str(), &style.visible);
        ImGui::SameLine();
        ImGui::Checkbox("DRC", &halo);
        ImGui::PopID();
    }
}

// ---- right panel ------------------------------------------------------------

void ViewerShell::right_panel(float x, float h) {
    ImGui::SetNextWindowPos(ImVec2(x, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(right_width_, h));
    ImGui::SetNextWindowSizeConstraints(ImVec2(kMinPanelWidth, h), ImVec2(FLT_MAX, h));
    ImGui::Begin("##right_panel", nullptr, kPanelFlags);
    right_width_ = ImGui::GetWindowWidth();
    heading("Design Structure");
    ImGui::BeginChild("design_structure_scroll");
    design_structure();
    ImGui::EndChild();
    ImGui::End();
}

void ViewerShell::design_structure() {
    // Nothing below is drawn, and no TreePop is due, while the Design node is collapsed.
    if (!ImGui::TreeNodeEx("Design", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const tech::Technology& tech = v_.technology();
    const std::string tech_header = technology_header(tech);
    // A "##" ID keeps the node's open state stable while its visible label text, which holds
    // counts and names, may change.
    if (ImGui::TreeNodeEx("##technology", ImGuiTreeNodeFlags_None, "%s", tech_header.c_str())) {
        if (tech.drc_grid_dbu() != 0) text(drc_grid_text(tech));
        const size_t active = tech.active_rules().size();
        if (active > 0) text(fmt::format("Active DRC rules: {}", active));
        const auto defs = tech.iter_layer_defs();
        const std::string layers_header = fmt::format("Layers  ({})", defs.size());
        if (ImGui::TreeNodeEx("##tech_layers", ImGuiTreeNodeFlags_None, "%s", layers_header.c_str())) {
            for (const tech::LayerEntry& e : defs) {
                // Layers without a view style get a grey swatch.
                const LayerStyle* style = v_.view_config.find(e.id);
                const ImU32 c = to_imgui(style ? Color::from_packed(style->color) : Color::rgb(160, 160, 160));
                swatch(c);
                ImGui::SameLine();
                text(fmt::format("{} {} {}", layer_id_text(e.id), e.info.def.name, e.info.abbrev.value_or("")));
            }
            ImGui::TreePop();
        }
        ImGui::TreePop();
    }

    const library::Library& lib = v_.library();
    const std::string lib_header = fmt::format("Library: {}", lib.name);
    if (ImGui::TreeNodeEx("##library", ImGuiTreeNodeFlags_None, "%s", lib_header.c_str())) {
        for (const auto& [id, cell] : lib.cells()) {
            ImGui::PushID(static_cast<int>(id.value));
            const std::string cell_header = fmt::format("Cell: {} ({})", cell.name, id.debug_string());
            if (ImGui::TreeNodeEx("##cell", ImGuiTreeNodeFlags_None, "%s", cell_header.c_str())) {
                if (!cell.layers().empty()) {
                    const std::string layers_header = fmt::format("Layers ({})", cell.layers().size());
                    if (ImGui::TreeNodeEx("##layers", ImGuiTreeNodeFlags_None, "%s", layers_header.c_str())) {
                        for (const auto& [lid, layer] : cell.layers()) {
                            ImGui::PushID(static_cast<int>((uint32_t{lid.layer} << 16) | lid.datatype));
                            const std::string line = layer_line(lid, tech, layer.shapes().size());
                            if (ImGui::TreeNodeEx("##layer", ImGuiTreeNodeFlags_None, "%s", line.c_str())) {
                                // Lists at most kListedShapes shapes, then one line with how many
                                // more there are.
                                const size_t n = std::min(layer.shapes().size(), kListedShapes);
                                for (size_t i = 0; i < n; ++i) text(shape_line(i, layer.shapes()[i]));
                                if (layer.shapes().size() > kListedShapes)
                                    text(fmt::format("... and {} more shapes", layer.shapes().size() - kListedShapes));
                                ImGui::TreePop();
                            }
                            ImGui::PopID();
                        }
                        ImGui::TreePop();
                    }
                }
                if (!cell.instances().empty()) {
                    const std::string inst_header = fmt::format("Instances ({})", cell.instances().size());
                    if (ImGui::TreeNodeEx("##instances", ImGuiTreeNodeFlags_None, "%s", inst_header.c_str())) {
                        int index = 0;
                        for (const library::Instance& inst : cell.instances()) {
                            ImGui::PushID(index++);
                            const library::Cell* master = lib.get_cell(inst.cell_id);
                            const std::string line =
                                fmt::format("Inst: {} -> {}", inst.name, master ? master->name : std::string("Unknown"));
                            if (ImGui::TreeNodeEx("##inst", ImGuiTreeNodeFlags_None, "%s", line.c_str())) {
                                text(fmt::format("Target ID: {}", inst.cell_id.debug_string()));
                                text(instance_offset_text(inst));
                                text(fmt::format("Orient: {}", geo::orientation_name(inst.translate.orientation)));
                                if (master)
                                    text(fmt::format("Target Stats: {} layers, {} instances", master->layers().size(),
                                                     master->instances().size()));
                                ImGui::TreePop();
                            }
                            ImGui::PopID();
                        }
                        ImGui::TreePop();
                    }
                }
                text(fmt::format("Boundary: {}", aabb_debug_string(cell.cell_boundary().aabb())));
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
        ImGui::TreePop();
    }
    ImGui::TreePop();
}

// ---- bottom panel -----------------------------------------------------------

void ViewerShell::bottom_panel(float x, float y, float width) {
    ImGui::SetNextWindowPos(ImVec2(x, y));
    ImGui::SetNextWindowSize(ImVec2(width, bottom_height_));
    // The width follows the canvas; only the height can be dragged, down to 20 pixels.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, kMinBottomHeight), ImVec2(width, FLT_MAX));
    ImGui::Begin("##bottom_panel", nullptr, kPanelFlags);
    bottom_height_ = ImGui::GetWindowHeight();
    drc_results();
    ImGui::End();
}

void ViewerShell::drc_results() {
    // Without a result only the hint is shown; everything below dereferences the result.
    if (!v_.drc_result()) {
        ImGui::TextUnformatted("No DRC results (select a cell)");
        return;
    }
    const rules::DrcResult& result = *v_.drc_result();
    heading("DRC Results");
    ImGui::TextColored(rgb(255, 60, 60), "%s", fmt::format("{} errors", v_.drc_counts().errors).c_str());
    ImGui::SameLine();
    ImGui::TextColored(rgb(255, 180, 40), "%s", fmt::format("{} warnings", v_.drc_counts().warnings).c_str());
    // Warnings alone still pass; only errors fail.
    if (v_.drc_counts().errors == 0) {  // passed
        ImGui::SameLine();
        ImGui::TextColored(rgb(0, 255, 0), "PASSED");
    }
    ImGui::Separator();
    ImGui::BeginChild("drc_results_scroll");
    std::optional<size_t> clicked;
    // Only the rows in view are laid out: a result may hold many thousands.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(std::min<size_t>(result.violations.size(), INT32_MAX)));
    while (clipper.Step()) {
        for (int row_index = clipper.DisplayStart; row_index < clipper.DisplayEnd; ++row_index) {
            const size_t i = static_cast<size_t>(row_index);
            const rules::Violation& v = result.violations[i];
            ImGui::PushID(row_index);
            if (v.is_error())
                ImGui::TextColored(rgb(255, 60, 60), "X");
            else
                ImGui::TextColored(rgb(255, 180, 40), "!");
            ImGui::SameLine();
            const std::string row = violation_row_text(v, v_.technology());
            // Selection is by index into the violations and is applied after the clipper loop.
            if (ImGui::Selectable(row.c_str(), v_.selected_violation == i)) clicked = i;
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    if (clicked) v_.select_violation(*clicked);
}

// ---- canvas -----------------------------------------------------------------

void ViewerShell::canvas(ImVec2 pos, ImVec2 size) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    // Zero padding is read at Begin, so the canvas content starts exactly at pos; the style is
    // popped right after.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("##canvas", nullptr,
                 kPanelFlags | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();

    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetCursorScreenPos(pos);
    // One invisible button over the whole canvas takes all three mouse buttons, so a drag begun on
    // the canvas keeps it active even when the pointer leaves. It returns true when a button is
    // released over it.
    const bool released_on_canvas = ImGui::InvisibleButton(
        "central_pan", size,
        ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight | ImGuiButtonFlags_MouseButtonMiddle);
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();

    CanvasInput in;
    // The pointer is canvas-relative and stays empty while ImGui has no valid mouse position.
    if (ImGui::IsMousePosValid()) in.pointer = Pos2{io.MousePos.x - pos.x, io.MousePos.y - pos.y};
    in.hovered = hovered;
    in.shift = io.KeyShift;
    // Wheel lines become zoom pixels only over the canvas, so scrolling a panel does not zoom.
    in.scroll_y = hovered ? io.MouseWheel * kScrollPixelsPerLine : 0.0f;
    // Right or middle drag pans by this frame's mouse movement.
    if (active && (ImGui::IsMouseDown(ImGuiMouseButton_Right) || ImGui::IsMouseDown(ImGuiMouseButton_Middle))) {
        in.pan_dragging = true;
        in.drag_delta = Pos2{io.MouseDelta.x, io.MouseDelta.y};
    }
    // primary_dragging_ survives across frames, so primary_drag_started is set on the first
    // dragging frame only. The drag origin is where the button went down, not where the drag
    // threshold was crossed.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        if (!primary_dragging_) {
            in.primary_drag_started = true;
            in.drag_origin = Pos2{io.MouseClickedPos[0].x - pos.x, io.MouseClickedPos[0].y - pos.y};
            primary_dragging_ = true;
        }
        in.primary_dragging = true;
    }
    const float threshold = io.MouseDragThreshold;
    // A click is a release over the canvas that never moved farther than the drag threshold: with
    // a threshold of 6, the largest squared distance must stay below 36.
    in.primary_clicked = released_on_canvas && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                         io.MouseDragMaxDistanceSqr[0] < threshold * threshold;
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) primary_dragging_ = false;

    // Input is handled before painting, so this frame's pan, zoom or ruler change shows at once.
    v_.handle_canvas_input(in);

    ImDrawList* list = ImGui::GetWindowDrawList();
    // Painting is clipped to the canvas. With the painter's origin at pos, canvas coordinates from
    // (0,0) to size map onto this rectangle.
    list->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), true);
    ImGuiPainter painter(*list, pos, fonts_, textures_);
    v_.paint_canvas(painter, ScreenRect{{0.0f, 0.0f}, {size.x, size.y}}, in.pointer);
    list->PopClipRect();
    ImGui::End();
}

}  // namespace qel::viewer::shell
