#pragma once
// The viewer's application state and everything it does that is not the
// window itself: start-up, selecting a cell (styles, draw list, flattening,
// DRC, halos), canvas input (pan, zoom, picking, ruler with snapping) and
// painting the canvas through a Painter. The window shell (viewer/shell)
// lays out the panels from this state each frame and forwards the canvas's
// input and painter here.
//
// Screen coordinates here are relative to the canvas's top-left corner, so
// that framing a violation centres it on the canvas wherever the canvas sits
// in the window.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/drc_result.hpp"
#include "geo/aabb.hpp"
#include "geo/polygon.hpp"
#include "geo/translate.hpp"
#include "library/cell.hpp"
#include "ids/cell_id.hpp"
#include "design/design.hpp"
#include "viewer/draw_index.hpp"
#include "viewer/draw_list.hpp"
#include "viewer/halo.hpp"
#include "viewer/indexed_raster.hpp"
#include "viewer/marker_boxes.hpp"
#include "viewer/painter.hpp"
#include "viewer/size_order.hpp"
#include "viewer/style.hpp"
#include "viewer/viewport.hpp"

namespace qel::viewer {

using ids::CellId;

// Runs the design-rule check on a cell with the design's technology.
using DrcRunner = std::function<rules::DrcResult(const library::Cell&, const tech::Technology&)>;
// The engine's DRC driver (drc::checks::run_drc), what the window uses.
DrcRunner engine_drc_runner();
// Receives each trace line (with its newline); the default writes to stderr.
using TraceSink = std::function<void(std::string_view)>;
void trace_to_stderr(std::string_view line);

// What the canvas sensed this frame, in canvas coordinates.
struct CanvasInput {
    std::optional<Pos2> pointer;  // over the window
    bool hovered = false;         // over the canvas
    bool shift = false;
    float scroll_y = 0.0f;  // pixels
    // Dragged with the secondary or middle button: pan by drag_delta.
    bool pan_dragging = false;
    Pos2 drag_delta;
    // A primary-button drag began this frame at drag_origin (the press point).
    bool primary_drag_started = false;
    Pos2 drag_origin;
    // The canvas is being dragged with the primary button down.
    bool primary_dragging = false;
    // A primary click (press and release without a drag) at the pointer.
    bool primary_clicked = false;
};

class LayoutViewer {
public:
    // Selects the first top cell unless `select_top` is off (a picture of
    // another cell then selects it without paying for the first one).
    LayoutViewer(design::Design design, DrcRunner run_drc, TraceSink trace = trace_to_stderr, bool select_top = true);

    void set_selected_cell(CellId id);
    // Appends the cell's shapes transformed by t to the draw list, and (when
    // show_instance_origins is on) those of its instances, depth first.
    // Walks with an explicit stack and skips an instance whose cell is
    // already on the current path, so cyclic hierarchies terminate.
    void append_to_draw_list(CellId id, const geo::Translate& t);
    // Switches show_instance_origins and rebuilds only the draw list.
    void set_show_instance_origins(bool on);
    // Selects violation i and frames it on the canvas.
    void select_violation(size_t i);
    void handle_canvas_input(const CanvasInput& in);
    // Paints one frame of the canvas (rect in canvas coordinates: min 0, 0).
    void paint_canvas(Painter& painter, const ScreenRect& canvas, std::optional<Pos2> pointer);

    // Canvas drawing pieces, used by paint_canvas.
    void draw_polygon_dashed(Painter& painter, const geo::Polygon& polygon, Color color, bool enclosure,
                             const std::optional<std::string>& label) const;
    void draw_boundary_dashed(Painter& painter, const std::vector<geo::Polygon>& polygons, Color color,
                              bool enclosure, const std::optional<std::string>& label) const;
    void draw_cell_aabb(Painter& painter, const ScreenRect& canvas, const geo::AABB& box,
                        std::string_view name) const;
    std::optional<geo::Vertex> snap_to_shape_vertex(Pos2 p) const;
    std::optional<geo::Vertex> snap_to_shape_edge(Pos2 p) const;

    // The cells the cell list shows for the current filter, in CellId order.
    std::vector<CellId> filtered_cells() const;
    bool is_top_cell(CellId id) const;
    const library::Library& library() const { return design.library(); }
    const tech::Technology& technology() const { return design.technology(); }
    const library::Cell* selected() const;

    // ---- state ------------------------------------------------------------
    design::Design design;
    std::vector<CellId> top_cells;
    std::string filter_text;
    std::optional<CellId> selected_cell;
    // The draw list changes only through these, so that the canvas's index
    // over it is rebuilt exactly when it changes.
    const DrawList& draw_list() const { return draw_list_; }
    void set_draw_list(DrawList items);
    // The DRC result changes only through set_drc_result (which also
    // clears the selected violation), so that the canvas's marker boxes are
    // rebuilt exactly when it changes.
    const std::optional<rules::DrcResult>& drc_result() const { return drc_result_; }
    void set_drc_result(std::optional<rules::DrcResult> result);
    // The result's error and warning counts, counted once per result (the
    // results panel shows them every frame).
    struct DrcCounts {
        size_t errors = 0;
        size_t warnings = 0;
    };
    DrcCounts drc_counts() const { return drc_counts_; }
    std::optional<library::Cell> flattened_cell;
    std::vector<OverlayEntry> overlay_entries;
    ViewConfig view_config;
    std::unordered_map<LayerId, bool> halo_flags;
    Viewport viewport;
    std::optional<size_t> selected_violation;
    std::optional<size_t> selected_shape;
    std::optional<geo::Vertex> ruler_start;
    std::optional<geo::Vertex> ruler_end;
    std::optional<geo::Vertex> snap_marker;
    float frame_time_ms = 0.0f;
    bool show_cell_aabb = true;
    bool show_instance_origins = true;
    bool show_drc_violations = true;
    bool show_drc_halos = true;
    bool ruler_mode = false;
    // Off for pictures: no frame time, and no halos worked out on selection
    // unless they are wanted.
    bool show_frame_time = true;
    bool build_halos = true;

private:
    void ensure_styles_initialized(CellId id);
    void rebuild_draw_list();
    geo::Vertex snapped_ruler_point(Pos2 p, bool shift, bool is_end) const;
    // `merge_markers`: the small markers' picture goes into the shapes'
    // image (see paint_canvas).
    void paint_shapes(Painter& painter, const geo::AABB& visible, bool merge_markers) const;
    void update_small_markers(const geo::AABB& visible) const;
    void paint_halos(Painter& painter, const geo::AABB& visible) const;
    void paint_selected_shape(Painter& painter) const;
    // `merged`: the small markers went into the shapes' image.
    void paint_violations(Painter& painter, bool merged) const;
    void paint_boxes(Painter& painter, const ScreenRect& canvas, const geo::AABB& visible) const;
    void paint_ruler_and_texts(Painter& painter, const ScreenRect& canvas, std::optional<Pos2> pointer) const;
    void trace(std::string_view line) const { trace_(line); }

    DrcRunner run_drc_;
    TraceSink trace_;
    // drc_bounded_aabb of instance masters, filled as frames need them (the
    // design never changes while the viewer holds it).
    mutable std::unordered_map<CellId, geo::AABB> master_boxes_;
    // The draw list's bucket grid and size order, rebuilt when the list
    // changes (each rebuild is a new generation).
    DrawList draw_list_;
    mutable DrawIndex draw_index_;
    mutable SizeOrder size_order_;
    mutable bool draw_index_stale_ = true;
    mutable uint64_t draw_list_generation_ = 0;

    // A canvas picture painted from an IndexedRaster, and what it was
    // painted for (see paint_shapes and paint_violations).
    struct RasterKey {
        double zoom = 0.0;
        Pos2 offset;
        geo::AABB visible;
        int width = 0, height = 0;
        uint64_t content = 0;  // draw-list or DRC-result generation
        std::optional<size_t> selected;  // violation
        std::vector<uint32_t> colours;  // pixel colour per layer slot
        std::vector<uint8_t> shown;     // per layer slot
        friend bool operator==(const RasterKey&, const RasterKey&) = default;
        // The view's part of a key: zoom, offset, visible area and the
        // canvas size in whole pixels.
        static RasterKey of_view(const Viewport& view, const geo::AABB& visible, uint64_t content);
    };
    struct CanvasPicture {
        IndexedRaster raster;
        std::vector<uint32_t> pixels;
        std::optional<RasterKey> key;
        uint64_t version = 0;
        bool painted = false;  // any pixel
        // What the same view draws in full (draw-list or violation
        // indices, ascending): kept with the picture.
        std::vector<uint32_t> drawn_in_full;
    };
    // The shapes of a few pixels, kept while the view, the layer colours
    // and the draw list stay the same.
    mutable CanvasPicture tiny_shapes_;
    mutable IndexedRaster shape_helper_;  // a second thread's half of it
    // The DRC result, its marker boxes (rebuilt when stale) and the small
    // markers' picture, kept while the view, the result and the selected
    // violation stay the same.
    std::optional<rules::DrcResult> drc_result_;
    DrcCounts drc_counts_;
    mutable MarkerBoxes marker_boxes_;
    mutable bool marker_boxes_stale_ = true;
    mutable uint64_t drc_generation_ = 0;
    mutable CanvasPicture small_markers_;
    // What the shapes' image slot shows when the small markers are painted
    // into it: the two pictures' versions it was made from, and the result.
    struct MergedPicture {
        uint64_t shapes = 0, markers = 0;
        std::vector<uint32_t> pixels;
    };
    mutable MergedPicture merged_;
    // The version of what the shapes' image slot showed last, and of what.
    mutable std::optional<std::pair<uint64_t, uint64_t>> shape_slot_source_;
    mutable uint64_t shape_slot_version_ = 0;
};

}  // namespace qel::viewer
