/*
 * Renders a cell without a window. paint_picture checks that the cell exists and builds a
 * LayoutViewer around the design. It applies the styles, the selection, the layer filter and the
 * DRC result, in the order the viewer needs. It then fits the window into the canvas and paints
 * the canvas through the given painter. render_svg and render_png wrap this with an SVG or raster
 * painter on the picture background and return the SVG text or the PNG bytes.
 */
#include "viewer/picture.hpp"

#include <algorithm>
#include <cmath>

#include "viewer/halo.hpp"
#include "viewer/layout_viewer.hpp"
#include "viewer/png_encode.hpp"
#include "viewer/raster_painter.hpp"
#include "viewer/svg_painter.hpp"

namespace qel::viewer {

namespace {

// Every shape the viewer draws for its selected cell and the cell's
// rule-grown box (the frame it draws), with 5% of the larger side around
// them; empty for an empty cell.
geo::AABB default_window(const LayoutViewer& viewer) {
    geo::AABB box = geo::AABB::empty();
    for (const DrawItem& item : viewer.draw_list()) box = geo::AABB::unite(box, item.box);
    if (const library::Cell* cell = viewer.selected()) {
        // The flattened cell, when the viewer has one, supplies the rule-grown box; otherwise the
        // selected cell does.
        const library::Cell& boxed = viewer.flattened_cell ? *viewer.flattened_cell : *cell;
        const geo::AABB grown = drc_bounded_aabb(boxed, viewer.technology().rules());
        if (!grown.is_empty()) box = geo::AABB::unite(box, grown);
    }
    if (box.is_empty()) return box;
    // The sides are computed in double because the difference of two int32 coordinates can exceed
    // int32.
    const double side = std::max(static_cast<double>(box.max.x) - box.min.x, static_cast<double>(box.max.y) - box.min.y);
    // A 2000 by 500 box gives a margin of 100 DBU; std::max(side, 1.0) gives a single-point box a
    // margin of ceil(0.05) = 1.
    const auto margin = static_cast<int64_t>(std::ceil(std::max(side, 1.0) * 0.05));
    const auto clamp32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // Clamping keeps the grown box within int32 coordinates near the ends of the range.
    return geo::AABB{{clamp32(int64_t{box.min.x} - margin), clamp32(int64_t{box.min.y} - margin)},
                     {clamp32(int64_t{box.max.x} + margin), clamp32(int64_t{box.max.y} + margin)}};
}

// The viewer, set up for one picture: `top` selected (no first top cell
// worked out before it), no DRC run, no frame time, halos only with a
// result to show.
void paint_with_viewer(design::Design design, ids::CellId top, const PictureOptions& options,
                       Painter& painter) {
    // Messages from the viewer are discarded, since a picture has nowhere to show them.
    LayoutViewer viewer(std::move(design), nullptr, [](std::string_view) {}, false);
    viewer.show_frame_time = false;
    viewer.build_halos = options.drc.has_value();
    // Styles in place before the selection fills in the others.
    for (const auto& [id, style] : options.styles) viewer.view_config.styles().insert_or_assign(id, style);
    viewer.set_selected_cell(top);
    // Done after the selection so the styles it filled in are filtered too; a layer already hidden
    // stays hidden.
    if (options.only_layers)
        for (auto& [id, style] : viewer.view_config.styles())
            style.visible = style.visible && std::ranges::find(*options.only_layers, id) != options.only_layers->end();
    if (options.drc) {
        viewer.set_drc_result(options.drc);
        // Halos are turned on for every layer that has an overlay entry.
        for (const OverlayEntry& e : viewer.overlay_entries) viewer.halo_flags[e.layer] = true;
    }

    const auto w = static_cast<float>(options.width), h = static_cast<float>(options.height);
    viewer.viewport.canvas_size = {w, h};
    const geo::AABB box = options.window ? *options.window : default_window(viewer);
    if (!box.is_empty()) {
        // Each side is at least 1 so a zero-width or zero-height box does not divide by zero.
        const double bw = std::max(1.0, static_cast<double>(box.max.x) - box.min.x);
        const double bh = std::max(1.0, static_cast<double>(box.max.y) - box.min.y);
        // For an 800 by 600 picture and a 4000 by 1000 box: min(0.2, 0.6) = 0.2. The clamp keeps
        // the zoom positive and at most kMaxZoom.
        const double zoom = std::clamp(std::min(options.width / bw, options.height / bh), 1e-12, kMaxZoom);
        const double cx = (static_cast<double>(box.min.x) + box.max.x) / 2.0;
        const double cy = (static_cast<double>(box.min.y) + box.max.y) / 2.0;
        viewer.viewport.zoom = zoom;
        // Chosen so the window's centre (cx, cy) lands at the picture's centre (w/2, h/2).
        viewer.viewport.offset = {static_cast<float>(w / 2.0 - zoom * cx), static_cast<float>(h / 2.0 + zoom * cy)};
    }
    // Paints over the whole picture with no selected violation.
    viewer.paint_canvas(painter, {{0.0f, 0.0f}, {w, h}}, std::nullopt);
}

}  // namespace

void paint_picture(design::Design design, ids::CellId top, const PictureOptions& options, Painter& painter) {
    // With no such cell the painter keeps only its background.
    if (!design.library().get_cell(top)) return;
    paint_with_viewer(std::move(design), top, options, painter);
}

std::string render_svg(design::Design design, ids::CellId top, const PictureOptions& options) {
    SvgPainter painter(options.width, options.height, kPictureBackground);
    paint_picture(std::move(design), top, options, painter);
    return painter.finish();
}

std::vector<uint8_t> render_png(design::Design design, ids::CellId top, const PictureOptions& options) {
    RasterPainter painter(options.width, options.height, kPictureBackground);
    paint_picture(std::move(design), top, options, painter);
    // Empty when encode_png rejects the size or zlib fails.
    return encode_png(painter.width(), painter.height(), painter.pixels());
}

}  // namespace qel::viewer
