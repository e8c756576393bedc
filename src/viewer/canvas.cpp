// LayoutViewer's canvas painting: grid, shapes, halos, the selected shape's
// rule context, violations, instance and cell boxes, ruler and texts, in
// that order. Every object is culled against the visible world rectangle
// before it is mapped to the screen, and shapes under half a pixel are
// skipped, so a frame costs what is visible.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "viewer/canvas_geometry.hpp"
#include "viewer/layout_viewer.hpp"

namespace qel::viewer {

namespace {

using Clock = std::chrono::steady_clock;

// Full-strength error and warning colours are used for the selected violation. paint_violations
// and the marker picture scale them to 0.7 for all other violations. region_fill tells the four
// resulting colours apart by equality.
constexpr Color kErrorColor = Color::rgb(255, 60, 60);
constexpr Color kWarningColor = Color::rgb(255, 180, 40);
constexpr Color kHighlight = Color::rgb(255, 230, 80);
constexpr Color kInstanceBox = Color::rgb(180, 180, 180);
constexpr Color kMasterName = Color::rgb(200, 200, 200);
constexpr Color kOriginDot = Color::rgb(255, 255, 0);
constexpr Color kSnapMarker = Color::rgb(120, 220, 255);
constexpr Color kRuler = Color::rgb(255, 240, 80);
constexpr Color kFrameTime = Color::rgb(0, 255, 0);
// A timed phase longer than 5 ms is traced with its duration; faster phases print nothing.
constexpr double kSlowPhaseMs = 5.0;

// Milliseconds as a double since a steady_clock point, so sub-millisecond fractions survive into
// the trace's one-decimal output.
double elapsed_ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The box's screen rectangle (world y up, screen y down).
ScreenRect screen_rect(const Viewport& v, const geo::AABB& box) {
    // World y grows upward and screen y downward. The world box's top-left corner (min.x, max.y)
    // therefore becomes the screen rectangle's min, and (max.x, min.y) becomes its max.
    const Pos2 a = v.world_to_screen(box.min.x, box.max.y);
    const Pos2 b = v.world_to_screen(box.max.x, box.min.y);
    return {a, b};
}

}  // namespace

// Records what a cached canvas picture depends on from the view: zoom, offset, visible world
// rectangle, canvas size in whole pixels, and a content generation. Callers then add colours,
// shown layers or a selection. The size is rounded up and clamped at zero, so an 800.4 × 600
// canvas gives a 801 × 600 picture.
LayoutViewer::RasterKey LayoutViewer::RasterKey::of_view(const Viewport& view, const geo::AABB& visible,
                                                         uint64_t content) {
    RasterKey key;
    key.zoom = view.zoom;
    key.offset = view.offset;
    key.visible = visible;
    key.width = std::max(0, static_cast<int>(std::ceil(view.canvas_size.x)));
    key.height = std::max(0, static_cast<int>(std::ceil(view.canvas_size.y)));
    key.content = content;
    return key;
}

void LayoutViewer::paint_canvas(Painter& painter, const ScreenRect& canvas, std::optional<Pos2> pointer) {
    // The canvas size is stored before anything else, because each RasterKey and the image clip
    // rectangles below read viewport.canvas_size.
    viewport.canvas_size = {canvas.width(), canvas.height()};
    const geo::AABB visible = viewport.visible_world_rect(canvas);

    // Grid spacing is derived from the technology's DBU per micron.
    viewport.draw_grid(painter, canvas, static_cast<double>(technology().dbu_per_um()));
    // The small DRC markers are painted into an image of their own, drawn
    // in their place in the paint order; when nothing is painted between
    // the shapes and the markers (no halo, no selected shape's context),
    // they go into the shapes' image instead, over the shapes, which saves
    // the renderer a canvas-sized image.
    const bool markers = show_drc_violations && drc_result_;
    // True only when the halo switch is on and at least one overlay entry's layer has a set flag,
    // which is exactly when paint_halos draws something. Halos switched on with every flag off
    // still allow merging.
    const bool halos = show_drc_halos && std::any_of(overlay_entries.begin(), overlay_entries.end(), [&](const OverlayEntry& e) {
                           const auto flag = halo_flags.find(e.layer);
                           return flag != halo_flags.end() && flag->second;
                       });
    // A selection index outside draw_list_ counts as no selection, both here and where the
    // selected shape is painted.
    const bool context = selected_shape && *selected_shape < draw_list_.size();
    const bool merge = markers && !halos && !context;
    // Runs before paint_shapes because a merged frame reads the small-marker picture inside
    // paint_shapes.
    if (markers) update_small_markers(visible);
    paint_shapes(painter, visible, merge);

    if (show_drc_halos) {
        const auto t0 = Clock::now();
        paint_halos(painter, visible);
        if (const double ms = elapsed_ms(t0); ms > kSlowPhaseMs)
            trace(fmt::format("[frame] draw_drc_overlays: {:.1f}ms\n", ms));
    }
    // Paint order: halos first, then the selected shape's context, then violations, so markers sit
    // above both.
    if (selected_shape && *selected_shape < draw_list_.size()) paint_selected_shape(painter);
    if (show_drc_violations && drc_result_) {
        const auto t0 = Clock::now();
        paint_violations(painter, merge);
        if (const double ms = elapsed_ms(t0); ms > kSlowPhaseMs)
            trace(fmt::format("[frame] draw_drc_overlay: {:.1f}ms\n", ms));
    }
    // Instance and cell boxes are painted only while a cell is selected; paint_boxes dereferences
    // selected().
    if (show_cell_aabb && selected()) {
        const auto t0 = Clock::now();
        paint_boxes(painter, canvas, visible);
        if (const double ms = elapsed_ms(t0); ms > kSlowPhaseMs)
            trace(fmt::format("[frame] draw_boundaries: {:.1f}ms\n", ms));
    }
    paint_ruler_and_texts(painter, canvas, pointer);
}

void LayoutViewer::paint_shapes(Painter& painter, const geo::AABB& visible, bool merge_markers) const {
    // After the draw list changes, the index and the size order are rebuilt from it. The
    // generation is bumped so the tiny-shape picture's key no longer matches and the picture is
    // painted again.
    if (draw_index_stale_) {
        draw_index_.build(draw_list_);
        size_order_.build(draw_index_);
        draw_index_stale_ = false;
        ++draw_list_generation_;
    }
    // slots[i] is the position of draw-list entry i's layer in draw_index_.layers(), and it is the
    // index into the per-layer vectors below.
    const std::vector<uint32_t>& slots = draw_index_.layer_slots();

    // Each layer's style and colours, worked out once a frame.
    struct LayerPaint {
        const LayerStyle* style = nullptr;
        Color color, fill, hatch;
        bool solid = false;
    };
    std::vector<LayerPaint> layers(draw_index_.layers().size());
    // The pixel colour of each layer in the tiny-shape image, and which
    // layers are shown (both part of what the image was painted for).
    std::vector<uint32_t> pixel_colours(layers.size(), 0u);
    std::vector<uint8_t> shown(layers.size(), 0u);
    for (size_t k = 0; k < layers.size(); ++k) {
        const LayerStyle* style = view_config.find(draw_index_.layers()[k]);
        // A layer missing from view_config or set invisible keeps a null style, a zero pixel
        // colour and shown = 0.
        if (!style || !style->visible) continue;
        LayerPaint& lp = layers[k];
        lp.style = style;
        lp.color = Color::from_packed(style->color);
        lp.solid = style->fill == tech::FillStyle::Solid;
        // Solid layers fill at 30% of the layer colour. Every other fill leaves the inside
        // transparent, and rectangles get hatch lines at 50%.
        lp.fill = lp.solid ? scale_color(lp.color, 0.3f) : kTransparent;
        lp.hatch = scale_color(lp.color, 0.5f);
        pixel_colours[k] = straight_alpha(lp.color).packed();
        shown[k] = 1;
    }

    std::vector<Pos2> pts;
    std::vector<uint32_t> indices;
    const ScreenRect clip{{0.0f, 0.0f}, viewport.canvas_size};
    // Draws one draw-list entry in full. Paths are drawn as polylines. Polygons on a solid layer
    // are filled without an outline; other polygons get a 1 px closed outline. Rectangles are
    // filled and outlined, with hatching where the style asks for it.
    const auto paint_large = [&](size_t i) {
        const LayerPaint& lp = layers[slots[i]];
        const Color c = lp.color;
        const geo::Shape& shape = draw_list_[i].shape;
        if (const auto* path = shape.path()) {
            pts.clear();
            for (const geo::Vertex& v : path->vertices()) pts.push_back(viewport.world_to_screen(v));
            // The path width in DBU times the zoom gives the stroke in pixels; a width of 100 at
            // zoom 0.05 is a 5 px line.
            painter.polyline(pts, false, {static_cast<float>(path->width() * viewport.zoom), c});
        } else if (const auto* poly = shape.polygon()) {
            const bool filled = lp.solid && !lp.fill.is_transparent();
            if (filled && poly->kind() == geo::PolygonKind::Convex) {
                pts.clear();
                for (const geo::Vertex& v : poly->vertices()) pts.push_back(viewport.world_to_screen(v));
                painter.convex_polygon(pts, lp.fill);
            } else if (filled && poly->kind() == geo::PolygonKind::Concave) {
                pts.clear();
                indices.clear();
                // Each piece with at least three vertices is fanned from its own first vertex. A
                // 5-vertex piece starting at offset f gives (f,f+1,f+2), (f,f+2,f+3) and
                // (f,f+3,f+4). The offset keeps the pieces apart in the shared pts buffer.
                for (const geo::Polygon& piece : poly->pieces()) {
                    const auto& vs = piece.vertices();
                    if (vs.size() < 3) continue;
                    const auto first = static_cast<uint32_t>(pts.size());
                    for (const geo::Vertex& v : vs) pts.push_back(viewport.world_to_screen(v));
                    for (uint32_t k = 2; k < vs.size(); ++k) indices.insert(indices.end(), {first, first + k - 1, first + k});
                }
                painter.triangle_mesh(pts, indices, lp.fill);
            } else {
                pts.clear();
                for (const geo::Vertex& v : poly->vertices()) pts.push_back(viewport.world_to_screen(v));
                painter.polyline(pts, true, {1.0f, c});
            }
        } else if (const auto* r = shape.rectangle()) {
            const ScreenRect sr = screen_rect(viewport, r->aabb());
            painter.rect(sr, lp.fill, {1.0f, c});
            // Hatching is added only for patterned fills (neither Solid nor NoFill), with lines
            // clipped to the canvas.
            if (!lp.solid && lp.style->fill != tech::FillStyle::NoFill) {
                for (const Segment& s : hatch_lines(sr, lp.style->fill, viewport, clip))
                    painter.line_segment(s.first, s.second, {1.0f, lp.hatch});
            }
        }
    };

    // Shapes of a few pixels are where big layouts spend their frames: a
    // zoomed-out view of a million shapes would otherwise hand the renderer
    // millions of tiny outlined primitives. They are painted instead as
    // their pixel boxes in the layer colour (which is what their outline
    // looks like at that size) into one canvas-sized image, drawn once after
    // the larger shapes; where they overlap, the later one in the draw list
    // shows. The image is kept while the view, the layer colours and the
    // draw list stay the same.
    RasterKey key = RasterKey::of_view(viewport, visible, draw_list_generation_);
    // Colours and shown flags become part of the key, so a recoloured or toggled layer repaints
    // the picture even when the view is unchanged.
    key.colours = std::move(pixel_colours);
    key.shown = std::move(shown);
    CanvasPicture& picture = tiny_shapes_;
    // On a key mismatch, the raster and helper are resized to the canvas. The visit then puts tiny
    // shapes into the raster and lists the index of every larger shape in drawn_in_full.
    if (picture.key != key) {
        picture.raster.reset(key.width, key.height);
        shape_helper_.reset(key.width, key.height);
        std::vector<uint32_t>& large = picture.drawn_in_full;
        large.clear();
        const RasterValues values = RasterValues::for_index(draw_index_);
        const ShapeVisit visit{viewport, visible, key.shown, &picture.raster, values, large, &shape_helper_};
        if (const auto near = draw_index_.near(visible)) {
            // Zoomed in: the index hands over the entries near the view.
            visit_near(*near, visit);
        } else {
            // Zoomed out: the size order skips the shapes under half a
            // pixel, most of a big layout, without looking at them.
            size_order_.visit(visit);
        }
        // Sorting restores draw-list order, so among the large shapes a later entry covers an
        // earlier one, as it would without the picture.
        std::sort(large.begin(), large.end());  // draw-list order
        const std::vector<uint32_t>& colours = key.colours;
        // Each stored raster value is mapped back to its layer slot, and the slot's pixel colour
        // is written into picture.pixels.
        picture.raster.resolve([&](uint32_t value) { return colours[values.slot(value, draw_index_)]; },
                               picture.pixels, &shape_helper_);
        // painted stays false when no tiny shape landed; the function then sends no image unless
        // merged markers exist.
        picture.painted = !picture.raster.empty() || !shape_helper_.empty();
        picture.key = std::move(key);
        // The version changes on every repaint and marks the picture's content for the image slot
        // and the merge below.
        ++picture.version;
    }
    // Large shapes are drawn every frame, including frames that reuse the cached picture.
    for (const uint32_t i : picture.drawn_in_full) paint_large(i);

    // The image slot shows the shapes' picture, or it with the small
    // markers over it; its version changes whenever what it shows does.
    const CanvasPicture& markers = small_markers_;
    const bool with_markers = merge_markers && markers.painted;
    if (!picture.painted && !with_markers) return;
    // Pairs the shape picture's version with the marker version (0 when markers are not merged).
    // shape_slot_version_ moves only when this pair changes, so the slot keeps one version while
    // the same content is shown.
    const std::pair<uint64_t, uint64_t> source{picture.version, with_markers ? markers.version : 0};
    if (shape_slot_source_ != source) {
        shape_slot_source_ = source;
        ++shape_slot_version_;
    }
    const std::vector<uint32_t>* pixels = &picture.pixels;
    if (with_markers) {
        // The merged pixels are recomputed only when either picture has been repainted since the
        // last merge.
        if (merged_.shapes != picture.version || merged_.markers != markers.version) {
            merged_.pixels = picture.pixels;
            // Few colours meet: each pair is blended once.
            struct Blend {
                uint32_t src = 0, dst = 0, out = 0;
            };
            // Small cache of blend results. The hashed index is a 32-bit product shifted right by
            // 26, which is always 0–63. A colliding pair overwrites the entry, and the stored
            // src/dst check keeps every result equal to straight_over(src, dst).
            std::array<Blend, 64> blends{};
            for (size_t k = 0; k < merged_.pixels.size() && k < markers.pixels.size(); ++k) {
                const uint32_t src = markers.pixels[k];
                // Zero marker pixels leave the shape pixel unchanged.
                if (src == 0) continue;
                const uint32_t dst = merged_.pixels[k];
                Blend& b = blends[(src * 2654435761u ^ dst * 40503u) >> 26];
                if (b.src != src || b.dst != dst) b = {src, dst, straight_over(src, dst)};
                merged_.pixels[k] = b.out;
            }
            merged_.shapes = picture.version;
            merged_.markers = markers.version;
        }
        pixels = &merged_.pixels;
    }
    painter.image(clip, {kShapeImageSlot, shape_slot_version_, picture.raster.width(), picture.raster.height(), *pixels});
}

void LayoutViewer::draw_polygon_dashed(Painter& painter, const geo::Polygon& polygon, Color color, bool enclosure,
                                       const std::optional<std::string>& label) const {
    const auto& vs = polygon.vertices();
    // Fewer than two vertices draw nothing. Starting from the last vertex makes the first
    // iteration draw the closing edge back to vertex 0.
    if (vs.size() < 2) return;
    const DashPattern pattern = dash_pattern(enclosure);
    const Stroke stroke{pattern.stroke, color};
    Pos2 prev = viewport.world_to_screen(vs.back());
    for (const geo::Vertex& v : vs) {
        const Pos2 cur = viewport.world_to_screen(v);
        for (const Segment& s : dash_edge(prev, cur, pattern)) painter.line_segment(s.first, s.second, stroke);
        prev = cur;
    }
    const geo::AABB box = polygon.aabb();
    if (!label || box.is_empty()) return;
    // The label sits just right of and above the box's top-left corner, and only when
    // halo_label_size returns a size for this box at this zoom.
    if (const auto size = halo_label_size(box, viewport.zoom)) {
        const Pos2 at = viewport.world_to_screen(box.min.x, box.max.y);
        painter.text({at.x + 2.0f, at.y - 1.0f}, Anchor::LeftBottom, FontFamily::Proportional, *size, color, *label);
    }
}

void LayoutViewer::draw_boundary_dashed(Painter& painter, const std::vector<geo::Polygon>& polygons, Color color,
                                        bool enclosure, const std::optional<std::string>& label) const {
    // The polygons are drawn unlabelled; the boundary gets a single label on the polygon with the
    // largest bounding box.
    for (const geo::Polygon& p : polygons) draw_polygon_dashed(painter, p, color, enclosure, std::nullopt);
    if (!label || polygons.empty()) return;
    size_t best = 0;
    double best_area = -1.0;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const geo::AABB b = polygons[i].aabb();
        // Computed in double so wide coordinate spans cannot overflow. An empty box counts as area
        // 0; with areas 400, 900 and 900 the label goes on the third polygon.
        const double area = b.is_empty() ? 0.0
                                         : (static_cast<double>(b.max.x) - b.min.x) * (static_cast<double>(b.max.y) - b.min.y);
        if (area >= best_area) {  // the later one on equal areas
            best = i;
            best_area = area;
        }
    }
    const geo::AABB box = polygons[best].aabb();
    if (box.is_empty()) return;
    if (const auto size = halo_label_size(box, viewport.zoom)) {
        const Pos2 at = viewport.world_to_screen(box.min.x, box.max.y);
        painter.text({at.x + 2.0f, at.y - 1.0f}, Anchor::LeftBottom, FontFamily::Proportional, *size, color, *label);
    }
}

// Only layers whose halo flag is set are drawn. Polygons whose box misses the visible rectangle
// are dropped first, so the label goes on the largest visible polygon.
void LayoutViewer::paint_halos(Painter& painter, const geo::AABB& visible) const {
    std::vector<geo::Polygon> shown;
    for (const OverlayEntry& e : overlay_entries) {
        auto flag = halo_flags.find(e.layer);
        if (flag == halo_flags.end() || !flag->second) continue;
        shown.clear();
        for (const geo::Polygon& p : e.polygons)
            if (p.aabb().overlaps(visible)) shown.push_back(p);
        draw_boundary_dashed(painter, shown, Color::from_packed(e.color), e.enclosure, e.label);
    }
}

void LayoutViewer::paint_selected_shape(Painter& painter) const {
    const DrawItem& item = draw_list_[*selected_shape];
    // Only shapes with a polygon() get the 2.5 px highlight outline. For any other kind only the
    // dashed rule context below is drawn.
    if (const auto* poly = item.shape.polygon()) {
        std::vector<Pos2> pts;
        for (const geo::Vertex& v : poly->vertices()) pts.push_back(viewport.world_to_screen(v));
        painter.polyline(pts, true, {2.5f, kHighlight});
    }
    for (const DashedGroup& g : selected_shape_context(item.layer, item.shape, technology(), view_config))
        draw_boundary_dashed(painter, g.polygons, g.color, g.enclosure, g.label);
}

void LayoutViewer::update_small_markers(const geo::AABB& visible) const {
    // A new DRC result rebuilds the marker boxes and bumps drc_generation_, which makes the marker
    // key differ.
    if (marker_boxes_stale_) {
        marker_boxes_.build(drc_result_->violations);
        marker_boxes_stale_ = false;
        ++drc_generation_;
    }
    // Edge and region markers under kTinyShapePx on screen (all of them in a
    // zoomed-out view of a big result) go into a canvas-sized picture as the
    // pixels their stroke covers (see MarkerBoxes::visit); the selected
    // violation is always drawn in full. The picture is kept while the view,
    // the result and the selection stay the same.
    RasterKey key = RasterKey::of_view(viewport, visible, drc_generation_);
    // The selection is in the key because the selected violation moves out of the picture into the
    // drawn-in-full list.
    key.selected = selected_violation;
    key.colours = {straight_alpha(scale_color(kErrorColor, 0.7f)).packed(),
                   straight_alpha(scale_color(kWarningColor, 0.7f)).packed()};
    CanvasPicture& picture = small_markers_;
    if (picture.key == key) return;
    picture.raster.reset(key.width, key.height, 1);
    picture.drawn_in_full.clear();
    marker_boxes_.visit(viewport, visible, selected_violation, &picture.raster, picture.drawn_in_full);
    picture.raster.grow_boxes();
    std::sort(picture.drawn_in_full.begin(), picture.drawn_in_full.end());  // violation order
    const uint32_t error_colour = key.colours[0], warning_colour = key.colours[1];
    // Every rasterised marker uses the error or warning colour at 0.7, the same dim colours
    // paint_violations uses for unselected violations.
    picture.raster.resolve([&](uint32_t i) { return marker_boxes_.is_error(i) ? error_colour : warning_colour; },
                           picture.pixels);
    picture.painted = !picture.raster.empty();
    picture.key = std::move(key);
    ++picture.version;
}

// Draws in full only the violations the marker visit listed. Points are 16 px crosses, edges are 3
// px lines, and regions are filled at 25% of their stroke colour and then outlined at 2 px.
void LayoutViewer::paint_violations(Painter& painter, bool merged) const {
    std::vector<Pos2> pts;
    std::vector<uint32_t> indices;
    const auto& violations = drc_result_->violations;
    const Color dim_error = scale_color(kErrorColor, 0.7f);
    const Color dim_warning = scale_color(kWarningColor, 0.7f);
    // Picks the precomputed fill by comparing the stroke colour; anything not matching the first
    // three is the dim warning colour.
    const auto region_fill = [&, fills = std::array<Color, 4>{scale_color(kErrorColor, 0.25f), scale_color(dim_error, 0.25f),
                                                              scale_color(kWarningColor, 0.25f),
                                                              scale_color(dim_warning, 0.25f)}](Color c) {
        if (c == kErrorColor) return fills[0];
        if (c == dim_error) return fills[1];
        if (c == kWarningColor) return fills[2];
        return fills[3];
    };
    const CanvasPicture& picture = small_markers_;
    for (const uint32_t i : picture.drawn_in_full) {
        const rules::Violation& v = violations[i];
        const auto& g = v.location.geometry;
        const bool dim = selected_violation != i;
        const Color c = v.is_error() ? (dim ? dim_error : kErrorColor) : (dim ? dim_warning : kWarningColor);
        if (const auto* point = std::get_if<rules::ViolationPoint>(&g)) {
            const Pos2 s = viewport.world_to_screen(point->x, point->y);
            painter.line_segment({s.x - 8, s.y - 8}, {s.x + 8, s.y + 8}, {2.0f, c});
            painter.line_segment({s.x - 8, s.y + 8}, {s.x + 8, s.y - 8}, {2.0f, c});
        } else if (const auto* edge = std::get_if<rules::ViolationEdge>(&g)) {
            painter.line_segment(viewport.world_to_screen(edge->x0, edge->y0),
                                 viewport.world_to_screen(edge->x1, edge->y1), {3.0f, c});
        } else if (const auto* region = std::get_if<rules::ViolationRegion>(&g)) {
            const auto& vs = region->polygon.vertices();
            pts.clear();
            indices.clear();
            for (const geo::Vector2& p : vs) pts.push_back(viewport.world_to_screen(p.x, p.y));
            // A region is fanned from vertex 0: four vertices give triangles (0,1,2) and (0,2,3);
            // fewer than three give none.
            for (uint32_t k = 2; k < pts.size(); ++k) indices.insert(indices.end(), {0u, k - 1, k});
            painter.triangle_mesh(pts, indices, region_fill(c));
            painter.polyline(pts, true, {2.0f, c});
        }
    }
    // The marker image is sent here only when it was not merged into the shapes' image.
    if (!merged && picture.painted)
        painter.image({{0.0f, 0.0f}, viewport.canvas_size}, {kMarkerImageSlot, picture.version,
                                                            picture.raster.width(), picture.raster.height(),
                                                            picture.pixels});
}

void LayoutViewer::paint_boxes(Painter& painter, const ScreenRect& canvas, const geo::AABB& visible) const {
    const library::Cell& cell = *selected();
    const auto rules = technology().rules();
    for (const library::Instance& inst : cell.instances()) {
        const library::Cell* master = library().get_cell(inst.cell_id);
        if (!master) continue;
        auto cached = master_boxes_.find(inst.cell_id);
        // Each master's rule-aware box is computed once per cell id, kept in master_boxes_, and
        // moved by the instance translation.
        if (cached == master_boxes_.end()) cached = master_boxes_.emplace(inst.cell_id, drc_bounded_aabb(*master, rules)).first;
        const geo::AABB box = cached->second.transform(inst.translate);
        if (box.is_empty() || !box.overlaps(visible)) continue;
        const double w = (static_cast<double>(box.max.x) - box.min.x) * viewport.zoom;
        const double h = (static_cast<double>(box.max.y) - box.min.y) * viewport.zoom;
        // An instance is skipped only when both sides are under 5 px: 80 × 40 DBU at zoom 0.05 is
        // 4 × 2 px and is not drawn.
        if (w < 5.0 && h < 5.0) continue;
        const ScreenRect r = screen_rect(viewport, box);
        painter.rect(r, kTransparent, {1.0f, kInstanceBox});
        if (const auto size = instance_label_size(box, viewport.zoom)) {
            // Labels whose anchor lies within twice the label size of the canvas are drawn: the
            // instance name at the top-left, the master's name at the top-right.
            const ScreenRect reach = canvas.expanded(2.0f * *size);
            const Pos2 left{r.min.x, r.min.y};
            const Pos2 right{r.max.x, r.min.y};
            if (reach.contains(left))
                painter.text(left, Anchor::LeftBottom, FontFamily::Proportional, *size, kWhite, inst.name);
            if (reach.contains(right))
                painter.text(right, Anchor::RightBottom, FontFamily::Proportional, *size, kMasterName, master->name);
        }
        const float radius = origin_dot_radius(viewport.zoom);
        const Pos2 origin = viewport.world_to_screen(inst.translate.x, inst.translate.y);
        if (canvas.expanded(radius).contains(origin)) painter.circle_filled(origin, radius, kOriginDot);
    }
    // The cell outline uses the flattened cell when one exists, but is labelled with the selected
    // cell's name.
    const library::Cell& boxed = flattened_cell ? *flattened_cell : cell;
    const geo::AABB box = drc_bounded_aabb(boxed, rules);
    if (!box.is_empty() && box.overlaps(visible)) draw_cell_aabb(painter, canvas, box, cell.name);
}

void LayoutViewer::draw_cell_aabb(Painter& painter, const ScreenRect& canvas, const geo::AABB& box,
                                  std::string_view name) const {
    const ScreenRect r = screen_rect(viewport, box);
    painter.rect(r, kTransparent, {2.5f, kWhite});
    // The world origin dot is drawn only within 50 px of the canvas.
    const Pos2 origin = viewport.world_to_screen(0.0, 0.0);
    if (canvas.expanded(50.0f).contains(origin))
        painter.circle_filled(origin, origin_dot_radius(viewport.zoom), kWhite);
    const float s = cell_label_size(box, viewport.zoom);
    const Pos2 at{r.min.x + 4.0f, r.min.y - 2.0f};
    if (!canvas.expanded(2.0f * s).contains(at)) return;
    // The name is drawn four times in black, offset by 1 px in each direction, then once in white
    // on top, giving outlined text.
    for (const Pos2 d : {Pos2{-1, 0}, Pos2{1, 0}, Pos2{0, -1}, Pos2{0, 1}})
        painter.text({at.x + d.x, at.y + d.y}, Anchor::LeftBottom, FontFamily::Proportional, s, kBlack, name);
    painter.text(at, Anchor::LeftBottom, FontFamily::Proportional, s, kWhite, name);
}

void LayoutViewer::paint_ruler_and_texts(Painter& painter, const ScreenRect& canvas,
                                         std::optional<Pos2> pointer) const {
    const double u = static_cast<double>(technology().dbu_per_um());
    if (snap_marker) {
        const Pos2 s = viewport.world_to_screen(*snap_marker);
        painter.rect({{s.x - 6, s.y - 6}, {s.x + 6, s.y + 6}}, kTransparent, {1.5f, kSnapMarker});
    }
    if (ruler_start && ruler_end) {
        const Pos2 a = viewport.world_to_screen(*ruler_start);
        const Pos2 b = viewport.world_to_screen(*ruler_end);
        painter.line_segment(a, b, {1.5f, kRuler});
        painter.circle_filled(a, 4.0f, kRuler);
        painter.circle_filled(b, 4.0f, kRuler);
        const double ddx = static_cast<double>(ruler_end->x) - ruler_start->x;
        const double ddy = static_cast<double>(ruler_end->y) - ruler_start->y;
        // DBU deltas divided by DBU per micron give microns: 2000 DBU at 1000 DBU/µm reads 2.000
        // µm. The distance is printed in both units.
        const double dx = ddx / u, dy = ddy / u;
        const std::string text = fmt::format("dx={:.3f} µm  dy={:.3f} µm  d={:.3f} µm  ({:.0f} DBU)", dx, dy,
                                             std::sqrt(dx * dx + dy * dy), std::sqrt(ddx * ddx + ddy * ddy));
        const Pos2 mid{(a.x + b.x) / 2.0f + 10.0f, (a.y + b.y) / 2.0f - 10.0f};
        painter.text(mid, Anchor::LeftBottom, FontFamily::Monospace, 13.0f, kRuler, text);
    }
    if (pointer) {
        // Pointer coordinates are converted to world space and printed in microns at the canvas's
        // lower left.
        const geo::Vertex w = viewport.screen_to_world(*pointer);
        painter.text({canvas.min.x + 10.0f, canvas.max.y - 30.0f}, Anchor::LeftBottom, FontFamily::Monospace, 14.0f,
                     kWhite, fmt::format("X: {:.3f} µm\nY: {:.3f} µm", w.x / u, w.y / u));
    }
    if (show_frame_time)
        painter.text({canvas.max.x - 10.0f, canvas.max.y - 10.0f}, Anchor::RightBottom, FontFamily::Monospace, 12.0f,
                     kFrameTime, fmt::format("Frame Time: {:.2f} ms", frame_time_ms));
}

}  // namespace qel::viewer
