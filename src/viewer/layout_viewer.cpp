/*
 * Drives the viewer's state. Selecting a cell sets up layer styles, rebuilds the draw list from
 * the cell's hierarchy, flattens cells that have instances, runs DRC on the flattened or plain
 * cell and builds halos from that same cell. The draw list and DRC result change only through
 * setters that mark the canvas index and marker boxes stale. Canvas input pans, zooms, and either
 * drives the ruler (with vertex, then edge, then axis snapping) or picks shapes from the draw
 * list.
 */
#include "viewer/layout_viewer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "drc/checks/run_drc.hpp"
#include "viewer/cell_list.hpp"
#include "viewer/picking.hpp"
#include "viewer/snapping.hpp"

namespace qel::viewer {

using library::Cell;
using library::Library;

// Adapts the engine's check to the DrcRunner signature so that tests can pass a different runner.
DrcRunner engine_drc_runner() {
    return [](const Cell& cell, const tech::Technology& tech) { return drc::checks::run_drc(cell, tech); };
}

// Flushes after every line so that traces appear even if the process stops partway through.
void trace_to_stderr(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

LayoutViewer::LayoutViewer(design::Design d, DrcRunner run_drc, TraceSink trace_sink, bool select_top)
    : design(std::move(d)), run_drc_(std::move(run_drc)), trace_(std::move(trace_sink)) {
    trace(fmt::format("[viewer] LayoutViewer::new: start ({} cells)\n", library().cells().size()));
    // Top cells are found once, because the design does not change while the viewer holds it.
    top_cells = find_top_cells(library());
    if (select_top && !top_cells.empty()) set_selected_cell(top_cells.front());
}

const Cell* LayoutViewer::selected() const {
    return selected_cell ? library().get_cell(*selected_cell) : nullptr;
}

bool LayoutViewer::is_top_cell(CellId id) const {
    return std::find(top_cells.begin(), top_cells.end(), id) != top_cells.end();
}

std::vector<CellId> LayoutViewer::filtered_cells() const {
    std::vector<CellId> out;
    // Cells are visited in sorted_cell_ids order, so the filtered list keeps that order.
    for (CellId id : sorted_cell_ids(library()))
        if (name_matches_filter(library().get_cell(id)->name, filter_text)) out.push_back(id);
    return out;
}

// Gives every layer used anywhere under `id` a style without overwriting styles already present;
// layers the technology defines take its style, and the rest get a default.
void LayoutViewer::ensure_styles_initialized(CellId id) {
    const Library& lib = library();
    const tech::Technology& tech = technology();
    std::unordered_set<CellId> seen;
    std::vector<CellId> stack{id};
    while (!stack.empty()) {
        const CellId cur = stack.back();
        stack.pop_back();
        // The seen set visits a master shared by many instances only once and also stops on cyclic
        // hierarchies.
        if (!seen.insert(cur).second) continue;
        const Cell* cell = lib.get_cell(cur);
        if (!cell) continue;
        for (const auto& [layer_id, layer] : cell->layers()) {
            if (view_config.find(layer_id)) continue;
            if (const tech::LayerInfo* def = tech.get_layer_def(layer_id))
                view_config.insert_if_missing(layer_id, def->def.style);
            else
                view_config.get_or_create(layer_id);
        }
        // Depth first, instances in order.
        for (auto it = cell->instances().rbegin(); it != cell->instances().rend(); ++it) stack.push_back(it->cell_id);
    }
}

void LayoutViewer::set_selected_cell(CellId id) {
    const Cell* cell = library().get_cell(id);
    trace(fmt::format("[viewer] set_selected_cell: \"{}\"\n", cell ? cell->name : std::string{}));
    // The old violation and shape indices refer to the previous cell's result and draw list, so
    // they are dropped.
    selected_cell = id;
    selected_violation.reset();
    selected_shape.reset();

    trace("[viewer] set_selected_cell: ensure_styles_initialized\n");
    ensure_styles_initialized(id);

    trace("[viewer] set_selected_cell: rebuild_cache\n");
    rebuild_draw_list();

    flattened_cell.reset();
    if (cell && !cell->instances().empty()) {
        trace("[viewer] set_selected_cell: flattening cell with instances...\n");
        // Only cells with instances are flattened; a leaf cell is checked as it is.
        flattened_cell = library().flatten(id);
        size_t shapes = 0;
        if (flattened_cell)
            for (const auto& [lid, layer] : flattened_cell->layers()) shapes += layer.shapes().size();
        trace(fmt::format("[viewer] set_selected_cell: flatten done ({} shapes)\n", shapes));
    }

    trace("[viewer] set_selected_cell: running DRC...\n");
    // Clearing first leaves no result when there is no cell or no runner.
    set_drc_result(std::nullopt);
    const Cell* checked = flattened_cell ? &*flattened_cell : cell;
    if (checked && run_drc_) set_drc_result(run_drc_(*checked, technology()));
    if (flattened_cell)
        trace(fmt::format("[viewer] set_selected_cell: DRC done ({} violations)\n",
                          drc_result_ ? drc_result_->violations.size() : 0));
    else
        trace("[viewer] set_selected_cell: DRC done\n");

    trace("[viewer] set_selected_cell: building overlay cache...\n");
    overlay_entries.clear();
    // Halos use the same geometry that DRC checked, so instance shapes get halos too.
    if (checked && build_halos) overlay_entries = build_overlay_entries(*checked, technology(), view_config);
    trace(fmt::format("[viewer] set_selected_cell: overlay cache done ({} entries)\n", overlay_entries.size()));
}

void LayoutViewer::set_drc_result(std::optional<rules::DrcResult> result) {
    drc_result_ = std::move(result);
    // Counting once here spares the results panel a count on every frame.
    drc_counts_ = drc_result_ ? DrcCounts{drc_result_->error_count(), drc_result_->warning_count()} : DrcCounts{};
    selected_violation.reset();  // it indexed the old result
    marker_boxes_stale_ = true;
}

void LayoutViewer::set_draw_list(DrawList items) {
    draw_list_ = std::move(items);
    draw_index_stale_ = true;
}

void LayoutViewer::rebuild_draw_list() {
    draw_index_stale_ = true;
    draw_list_.clear();
    // Shapes go in at the cell's own coordinates, with no translation.
    if (selected_cell) append_to_draw_list(*selected_cell, geo::Translate{});
}

void LayoutViewer::append_to_draw_list(CellId id, const geo::Translate& t) {
    draw_index_stale_ = true;
    const Library& lib = library();
    struct Frame {
        const Cell* cell;
        geo::Translate t;
        size_t next_instance;
    };
    const auto append_shapes = [&](const Cell& cell, const geo::Translate& tr) {
        for (const auto& [layer_id, layer] : cell.layers())
            for (const geo::Shape& s : layer.shapes()) draw_list_.push_back({layer_id, s.transform(tr)});
    };
    const Cell* root = lib.get_cell(id);
    if (!root) return;
    append_shapes(*root, t);
    // With the flag off, only the selected cell's own shapes are drawn.
    if (!show_instance_origins) return;
    // Each frame keeps the next instance to visit, so after a child is finished its parent resumes
    // where it left off. `path` holds exactly the cells on the current chain.
    std::vector<Frame> stack{{root, t, 0}};
    std::vector<const Cell*> path{root};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next_instance >= top.cell->instances().size()) {
            stack.pop_back();
            path.pop_back();
            continue;
        }
        const library::Instance& inst = top.cell->instances()[top.next_instance++];
        const Cell* child = lib.get_cell(inst.cell_id);
        // Only cells on the current path are skipped, so a master placed twice by siblings is
        // still drawn at both places.
        if (!child || std::find(path.begin(), path.end(), child) != path.end()) continue;
        // Translations compose down the hierarchy: a child at (10, 0) inside an instance at (100,
        // 50) is drawn at (110, 50).
        const geo::Translate ct = top.t + inst.translate;
        append_shapes(*child, ct);
        stack.push_back({child, ct, 0});
        path.push_back(child);
    }
}

void LayoutViewer::set_show_instance_origins(bool on) {
    show_instance_origins = on;
    if (selected_cell) rebuild_draw_list();
}

void LayoutViewer::select_violation(size_t i) {
    if (!drc_result_ || i >= drc_result_->violations.size()) return;
    selected_violation = i;
    const auto& g = drc_result_->violations[i].location.geometry;
    // Points get a fixed 500-unit frame; any other geometry kind frames the origin.
    double cx = 0.0, cy = 0.0, extent = 500.0;
    if (const auto* p = std::get_if<rules::ViolationPoint>(&g)) {
        cx = p->x;
        cy = p->y;
    } else if (const auto* e = std::get_if<rules::ViolationEdge>(&g)) {
        cx = (static_cast<double>(e->x0) + e->x1) / 2.0;
        cy = (static_cast<double>(e->y0) + e->y1) / 2.0;
        // The extent is at least 200: an edge from (0, 0) to (1000, 0) frames centre (500, 0) with
        // extent 1000.
        extent = std::max({std::abs(static_cast<double>(e->x1) - e->x0), std::abs(static_cast<double>(e->y1) - e->y0),
                           200.0});
    } else if (const auto* r = std::get_if<rules::ViolationRegion>(&g)) {
        const geo::AABB b = r->polygon.aabb();
        if (!b.is_empty()) {
            cx = (static_cast<double>(b.min.x) + b.max.x) / 2.0;
            cy = (static_cast<double>(b.min.y) + b.max.y) / 2.0;
            extent = std::max({static_cast<double>(b.max.x) - b.min.x, static_cast<double>(b.max.y) - b.min.y, 200.0});
        } else {
            // An empty region frames the origin at extent 200.
            extent = 200.0;
        }
    }
    viewport.frame(cx, cy, extent);
}

geo::Vertex LayoutViewer::snapped_ruler_point(Pos2 p, bool shift, bool is_end) const {
    geo::Vertex raw = viewport.screen_to_world(p);
    // Holding shift gives the raw world point with no snapping.
    if (shift) return raw;
    if (auto v = snap_to_shape_vertex(p)) return *v;
    if (auto e = snap_to_shape_edge(p)) return *e;
    // With no snap, the ruler's end is made axis-aligned along the larger difference: dx 30 and dy
    // 400 copy the start's x, so the ruler becomes vertical.
    if (is_end && ruler_start) {
        const int64_t dx = std::abs(static_cast<int64_t>(ruler_start->x) - raw.x);
        const int64_t dy = std::abs(static_cast<int64_t>(ruler_start->y) - raw.y);
        if (dx < dy)
            raw.x = ruler_start->x;
        else
            raw.y = ruler_start->y;
    }
    return raw;
}

std::optional<geo::Vertex> LayoutViewer::snap_to_shape_vertex(Pos2 p) const {
    return viewer::snap_to_shape_vertex(draw_list_, viewport, p);
}

std::optional<geo::Vertex> LayoutViewer::snap_to_shape_edge(Pos2 p) const {
    return viewer::snap_to_shape_edge(draw_list_, viewport, p);
}

void LayoutViewer::handle_canvas_input(const CanvasInput& in) {
    if (in.pan_dragging) {
        viewport.offset.x += in.drag_delta.x;
        viewport.offset.y += in.drag_delta.y;
    }
    // Zooming needs the pointer over the canvas as the anchor.
    if (in.hovered && in.pointer && in.scroll_y != 0.0f) viewport.zoom_at(*in.pointer, in.scroll_y);

    if (ruler_mode) {
        // The start snaps at the press point rather than the current pointer, so the ruler starts
        // where the drag began.
        if (in.primary_drag_started) ruler_start = ruler_end = snapped_ruler_point(in.drag_origin, in.shift, false);
        if (in.primary_dragging && in.pointer) ruler_end = snapped_ruler_point(*in.pointer, in.shift, true);
        snap_marker.reset();
        // The snap marker shows only while hovering with no drag and no shift.
        if (!in.shift && !in.primary_dragging && in.hovered && in.pointer) {
            snap_marker = snap_to_shape_vertex(*in.pointer);
            if (!snap_marker) snap_marker = snap_to_shape_edge(*in.pointer);
        }
        // In ruler mode, clicks do not pick shapes.
        return;
    }
    snap_marker.reset();
    if (in.primary_clicked && in.pointer) {
        const auto hit = pick_shape(draw_list_, viewport.screen_to_world(*in.pointer));
        // Clicking the shape that is already selected deselects it, and a click on empty space
        // clears the selection.
        if (hit && hit == selected_shape)
            selected_shape.reset();
        else
            selected_shape = hit;
    }
}

}  // namespace qel::viewer
