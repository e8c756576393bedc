// The canvas's images of shapes and DRC markers of a few pixels against
// plain per-object painting in draw order (the oracle), and the images
// being kept exactly as long as nothing they show has changed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "design/design.hpp"
#include "library/library.hpp"
#include "viewer/indexed_raster.hpp"
#include "viewer/layout_viewer.hpp"
#include "viewer/recording_painter.hpp"

using namespace qel::viewer;
using qel::design::Design;
using qel::geo::AABB;
using qel::geo::EndStyle;
using qel::geo::Path;
using qel::geo::Polygon;
using qel::geo::PolygonKind;
using qel::geo::Rectangle;
using qel::geo::Translate;
using qel::geo::Vertex;
using qel::library::Cell;
using qel::library::Instance;
using qel::library::Library;
using qel::rules::DRCRule;
using qel::rules::Violation;
using qel::tech::FillStyle;
using qel::tech::Technology;
using qel::viewer::testing::Op;
using qel::viewer::testing::OpKind;
using qel::viewer::testing::RecordingPainter;

namespace {

const ScreenRect kCanvas{{0.0f, 0.0f}, {640.0f, 480.0f}};
const LayerId kSolid{1, 0}, kHatched{2, 0}, kHidden{3, 0}, kUnstyled{4, 0};

// ---- the oracle: every object on its own, in order ---------------------------

struct PlainImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    bool painted = false;
    std::vector<OpKind> large;  // what each shape drawn in full is drawn as, in order
};

int plain_floor(float v) { return static_cast<int>(std::floor(v)); }

// Each shape of the draw list in order: skipped when its layer has no shown
// style, when it paints nothing, when its box misses the view or when both
// sides are under half a pixel; its pixel box painted over what is there
// when both sides are under 3 px; drawn in full otherwise.
PlainImage plain_shapes(const LayoutViewer& v, const ScreenRect& canvas) {
    Viewport vp = v.viewport;
    vp.canvas_size = {canvas.width(), canvas.height()};
    const AABB visible = vp.visible_world_rect(canvas);
    PlainImage out;
    out.width = static_cast<int>(std::ceil(canvas.width()));
    out.height = static_cast<int>(std::ceil(canvas.height()));
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0u);
    for (const DrawItem& item : v.draw_list()) {
        const LayerStyle* style = v.view_config.find(item.layer);
        if (!style || !style->visible) continue;
        const Path* path = item.shape.path();
        if (path && path->width() <= 0) continue;
        const AABB& box = item.box;
        if (box.is_empty() || !box.overlaps(visible)) continue;
        const double bw = static_cast<double>(box.max.x) - box.min.x;
        const double bh = static_cast<double>(box.max.y) - box.min.y;
        if (bw < 0.5 / vp.zoom && bh < 0.5 / vp.zoom) continue;
        if (bw * vp.zoom < 3.0 && bh * vp.zoom < 3.0) {
            const Pos2 a = vp.world_to_screen(box.min.x, box.max.y);
            const Pos2 b = vp.world_to_screen(box.max.x, box.min.y);
            const uint32_t px = straight_alpha(Color::from_packed(style->color)).packed();
            for (int y = std::max(0, plain_floor(a.y)); y <= std::min(out.height - 1, plain_floor(b.y)); ++y)
                for (int x = std::max(0, plain_floor(a.x)); x <= std::min(out.width - 1, plain_floor(b.x)); ++x) {
                    out.pixels[static_cast<size_t>(y) * out.width + x] = px;
                    out.painted = true;
                }
            continue;
        }
        if (item.shape.rectangle()) {
            out.large.push_back(OpKind::Rect);
        } else if (path) {
            out.large.push_back(OpKind::Polyline);
        } else {
            const bool solid = style->fill == FillStyle::Solid;
            const PolygonKind kind = item.shape.polygon()->kind();
            out.large.push_back(solid && kind == PolygonKind::Convex    ? OpKind::ConvexPolygon
                                : solid && kind == PolygonKind::Concave ? OpKind::Mesh
                                                                        : OpKind::Polyline);
        }
    }
    return out;
}

// The markers the same way: every marker whose box meets the view, in
// order; an edge or region other than the selected violation under 3 px on
// screen both ways painted over what is there as its pixel box grown by one
// pixel, in the dimmed colour of its severity; every other one drawn in full
// (a cross: two lines; an edge: a line; a region: a mesh and an outline).
PlainImage plain_markers(const LayoutViewer& v, const ScreenRect& canvas) {
    Viewport vp = v.viewport;
    const AABB visible = vp.visible_world_rect(canvas);
    PlainImage out;
    out.width = static_cast<int>(std::ceil(canvas.width()));
    out.height = static_cast<int>(std::ceil(canvas.height()));
    out.pixels.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height), 0u);
    const auto& violations = v.drc_result()->violations;
    for (size_t i = 0; i < violations.size(); ++i) {
        const Violation& viol = violations[i];
        const auto& g = viol.location.geometry;
        AABB box;
        if (const auto* pt = std::get_if<qel::rules::ViolationPoint>(&g)) {
            if (AABB{{pt->x, pt->y}, {pt->x, pt->y}}.overlaps(visible)) out.large.insert(out.large.end(), 2, OpKind::Line);
            continue;
        }
        if (const auto* e = std::get_if<qel::rules::ViolationEdge>(&g)) {
            box = {{std::min(e->x0, e->x1), std::min(e->y0, e->y1)}, {std::max(e->x0, e->x1), std::max(e->y0, e->y1)}};
        } else if (const auto* r = std::get_if<qel::rules::ViolationRegion>(&g)) {
            box = r->polygon.aabb();
            if (r->polygon.vertices().size() < 3) box = AABB::empty();
        }
        if (!box.overlaps(visible)) continue;
        const Pos2 a = vp.world_to_screen(box.min.x, box.max.y);
        const Pos2 b = vp.world_to_screen(box.max.x, box.min.y);
        if (v.selected_violation == i || b.x - a.x >= 3.0f || b.y - a.y >= 3.0f) {
            out.large.push_back(std::holds_alternative<qel::rules::ViolationEdge>(g) ? OpKind::Line : OpKind::Mesh);
            continue;
        }
        const Color c = scale_color(viol.is_error() ? Color::rgb(255, 60, 60) : Color::rgb(255, 180, 40), 0.7f);
        const uint32_t px = straight_alpha(c).packed();
        for (int y = std::max(0, plain_floor(a.y) - 1); y <= std::min(out.height - 1, plain_floor(b.y) + 1); ++y)
            for (int x = std::max(0, plain_floor(a.x) - 1); x <= std::min(out.width - 1, plain_floor(b.x) + 1); ++x) {
                out.pixels[static_cast<size_t>(y) * out.width + x] = px;
                out.painted = true;
            }
    }
    return out;
}

// ---- the canvas as painted -----------------------------------------------------

const Op* image_in(const RecordingPainter& p, int slot) {
    for (const Op& op : p.ops)
        if (op.kind == OpKind::Image && op.slot == slot) return &op;
    return nullptr;
}

std::vector<OpKind> shape_primitives(const RecordingPainter& p) {
    std::vector<OpKind> kinds;
    for (const Op& op : p.ops)
        if (op.kind == OpKind::Rect || op.kind == OpKind::Polyline || op.kind == OpKind::ConvexPolygon ||
            op.kind == OpKind::Mesh)
            kinds.push_back(op.kind);
    return kinds;
}

void expect_shapes_match_plain(LayoutViewer& v, const ScreenRect& canvas, const std::string& what) {
    SCOPED_TRACE(what);
    RecordingPainter p;
    v.paint_canvas(p, canvas, std::nullopt);
    const PlainImage plain = plain_shapes(v, canvas);
    const Op* image = image_in(p, kShapeImageSlot);
    ASSERT_EQ(image != nullptr, plain.painted);
    if (image) {
        EXPECT_EQ(image->width, static_cast<float>(plain.width));
        EXPECT_EQ(image->text, std::to_string(plain.height));
        ASSERT_EQ(image->indices.size(), plain.pixels.size());
        size_t differing = 0;
        for (size_t k = 0; k < plain.pixels.size(); ++k) differing += image->indices[k] != plain.pixels[k];
        EXPECT_EQ(differing, 0u);
    }
    EXPECT_EQ(shape_primitives(p), plain.large);
}

// The small markers painted over the shapes, pixel by pixel, the way the
// renderer blends one image drawn over another.
std::vector<uint32_t> markers_over_shapes(const std::vector<uint32_t>& markers, const std::vector<uint32_t>& shapes) {
    std::vector<uint32_t> out(shapes);
    for (size_t k = 0; k < out.size(); ++k) {
        if (markers[k] == 0) continue;
        const Color m = Color::from_packed(markers[k]), d = Color::from_packed(shapes[k]);
        const double am = m.a / 255.0, ad = d.a / 255.0, a = am + ad * (1.0 - am);
        const auto mix = [&](uint8_t cm, uint8_t cd) {
            return static_cast<uint8_t>(std::lround((cm * am + cd * ad * (1.0 - am)) / a));
        };
        out[k] = Color{mix(m.r, d.r), mix(m.g, d.g), mix(m.b, d.b), static_cast<uint8_t>(std::lround(a * 255.0))}.packed();
    }
    return out;
}

// A halo (far from everything) is drawn between the shapes and the
// markers, so the small markers get their own image.
void show_a_halo(LayoutViewer& v, bool on) {
    v.overlay_entries.clear();
    if (!on) return;
    v.overlay_entries.push_back(
        {{Polygon(std::vector<Vertex>{{900000, 900000}, {900100, 900000}, {900100, 900100}})}, std::nullopt, kSolid, 0xFFFFFFFFu, false});
    v.halo_flags[kSolid] = true;
}

LayoutViewer bare_viewer() {
    Library lib("l");
    lib.create_cell("c");
    LayoutViewer v(Design(Technology{}, std::move(lib)), nullptr, [](std::string_view) {});
    v.show_cell_aabb = false;
    v.view_config.insert_if_missing(kSolid, LayerStyle{"s", Color::rgb(40, 90, 220).packed(), true, FillStyle::Solid});
    v.view_config.insert_if_missing(kHatched,
                                    LayerStyle{"h", Color::rgb(220, 60, 60).packed(), true, FillStyle::Diagonal});
    v.view_config.insert_if_missing(kHidden, LayerStyle{"x", Color::rgb(60, 220, 60).packed(), false, FillStyle::Solid});
    return v;
}

// Random off-grid shapes of 1 to 600 DBU over a 200000 DBU square, a few much
// larger; rectangles, L polygons and two-leg paths (some of width 0), a few
// inverted rectangles, on four layers (one hidden, one without a style).
DrawList random_shapes(std::mt19937& rng, size_t n) {
    std::uniform_int_distribution<int32_t> pos(-100000, 100000), len(1, 600), huge(2000, 30000);
    std::uniform_int_distribution<int> kind(0, 19), layer(0, 3);
    const LayerId layers[4] = {kSolid, kHatched, kHidden, kUnstyled};
    DrawList items;
    for (size_t i = 0; i < n; ++i) {
        const int32_t x = pos(rng), y = pos(rng);
        const int k = kind(rng);
        const int32_t w = k == 19 ? huge(rng) : len(rng), h = len(rng);
        const LayerId l = layers[layer(rng)];
        if (k < 12) {
            items.push_back({l, Rectangle({x, y}, {x + w, y + h})});
        } else if (k < 15) {
            items.push_back({l, Polygon(std::vector<Vertex>{{x, y}, {x + w, y}, {x + w, y + h}, {x + w / 2, y + h},
                                                            {x + w / 2, y + 2 * h}, {x, y + 2 * h}})});
        } else if (k < 16) {
            items.push_back({l, Polygon(std::vector<Vertex>{{x, y}, {x + w, y}, {x, y + h}})});
        } else if (k < 18) {
            items.push_back({l, Path({{x, y}, {x + w, y}, {x + w, y + h}}, k == 17 ? 0 : 20, EndStyle::Butt)});
        } else {
            items.push_back({l, Rectangle({x + w, y + h}, {x, y})});  // inverted
        }
    }
    return items;
}

TEST(CanvasRaster, ShapeImageEqualsPlainPaintingInDrawOrder) {
    std::mt19937 rng(5);
    LayoutViewer v = bare_viewer();
    v.set_draw_list(random_shapes(rng, 6000));
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    size_t with_image = 0, with_primitives = 0;
    // Whole-layout views (the size order) at zooms where shapes are a
    // fraction of a pixel to a few pixels, and views into a part of it (the
    // bucket grid), each at a few fractional offsets.
    for (const double zoom : {0.0016, 0.0031, 0.0047, 0.0071, 0.013, 0.05, 0.21}) {
        for (int k = 0; k < 4; ++k) {
            v.viewport.zoom = zoom * (1.0 + 0.1 * frac(rng));
            v.viewport.offset = {static_cast<float>(320.0 + 97.3 * frac(rng)), static_cast<float>(240.0 + 81.7 * frac(rng))};
            expect_shapes_match_plain(v, kCanvas, "zoom " + std::to_string(v.viewport.zoom) + " offset " +
                                                      std::to_string(v.viewport.offset.x));
            const PlainImage plain = plain_shapes(v, kCanvas);
            with_image += plain.painted;
            with_primitives += !plain.large.empty();
        }
    }
    EXPECT_GE(with_image, 20u);
    EXPECT_GE(with_primitives, 20u);
    // Both ways of finding the shapes were taken.
    DrawIndex index;
    index.build(v.draw_list());
    EXPECT_FALSE(index.near(Viewport{0.0016, {320.0f, 240.0f}}.visible_world_rect(kCanvas)));
    EXPECT_TRUE(index.near(Viewport{0.05, {320.0f, 240.0f}}.visible_world_rect(kCanvas)));
}

// Painting half of the pixel boxes on a second thread into a second raster
// gives, resolved together, the picture one thread paints, and the same
// shapes to draw in full.
TEST(CanvasRaster, SecondThreadsHalfResolvesToTheSamePicture) {
    std::mt19937 rng(3);
    const DrawList items = random_shapes(rng, 20000);
    DrawIndex index;
    index.build(items);
    SizeOrder order;
    order.build(index);
    const std::vector<uint8_t> shown{1, 1, 0, 1};
    for (const bool with_slot : {false, true}) {
        const RasterValues values{with_slot};
        const auto colour_of = [&](uint32_t value) { return values.slot(value, index) + 1; };
        for (const double zoom : {0.0016, 0.0047, 0.013}) {
            SCOPED_TRACE(std::to_string(zoom) + (with_slot ? " with slot" : ""));
            Viewport view{zoom, {321.3f, 239.7f}};
            const AABB visible = view.visible_world_rect(kCanvas);
            IndexedRaster alone, main_half, helper;
            alone.reset(640, 480);
            main_half.reset(640, 480);
            helper.reset(640, 480);
            std::vector<uint32_t> large_alone, large_split;
            order.visit({view, visible, shown, &alone, values, large_alone});
            order.visit({view, visible, shown, &main_half, values, large_split, &helper, 1});
            EXPECT_FALSE(helper.empty());  // the second thread painted
            std::vector<uint32_t> one, two;
            alone.resolve(colour_of, one);
            main_half.resolve(colour_of, two, &helper);
            EXPECT_TRUE(one == two);
            std::sort(large_alone.begin(), large_alone.end());
            std::sort(large_split.begin(), large_split.end());
            EXPECT_EQ(large_alone, large_split);
        }
    }
}

TEST(CanvasRaster, OverlapsShowTheLaterShapeWhateverItsSize) {
    LayoutViewer v = bare_viewer();
    // Four shapes on one pixel, growing in draw order: the size order
    // visits them largest (last) first, and the last still wins.
    v.set_draw_list({{kHatched, Rectangle({0, 0}, {600, 600})},
                     {kSolid, Rectangle({0, 0}, {1000, 1000})},
                     {kHatched, Rectangle({0, 0}, {1500, 1500})},
                     {kSolid, Rectangle({0, 0}, {2000, 2000})}});
    v.viewport.zoom = 0.001;
    v.viewport.offset = {100.5f, 100.5f};
    expect_shapes_match_plain(v, kCanvas, "overlap");
    RecordingPainter p;
    v.paint_canvas(p, kCanvas, std::nullopt);
    const Op* image = image_in(p, kShapeImageSlot);
    ASSERT_TRUE(image);
    EXPECT_EQ(Color::from_packed(image->indices[99 * 640 + 100]), Color::rgb(40, 90, 220));
}

qel::rules::DrcResult random_markers(std::mt19937& rng, size_t n) {
    std::uniform_int_distribution<int32_t> pos(-100000, 100000), len(-700, 700);
    std::uniform_int_distribution<int> kind(0, 9);
    const auto error_rule = DRCRule::min_width("W", kSolid, 10);
    auto warning_rule = error_rule;
    warning_rule.severity = qel::rules::Severity::Warning;
    qel::rules::DrcResult r;
    for (size_t i = 0; i < n; ++i) {
        const int32_t x = pos(rng), y = pos(rng), dx = len(rng), dy = len(rng);
        const int k = kind(rng);
        qel::rules::ViolationGeometry g = qel::rules::ViolationEdge{x, y, x + dx, y + dy};
        if (k == 0) g = qel::rules::ViolationPoint{x, y};
        if (k == 1 || k == 2) {
            std::vector<qel::geo::Vector2> tri{{double(x), double(y)}, {double(x + dx), double(y)},
                                               {double(x + dx), double(y + dy)}};
            if (k == 2) tri.pop_back();  // fewer than 3 vertices: draws nothing
            g = qel::rules::ViolationRegion{qel::geo::PolygonF64(tri, {})};
        }
        r.violations.push_back(
            qel::rules::make_violation("c", 1, 0, std::nullopt, i % 3 ? error_rule : warning_rule, 1, 1, g, 10, "m"));
    }
    return r;
}

TEST(CanvasRaster, MarkerImageEqualsPlainPaintingInOrder) {
    std::mt19937 rng(9);
    LayoutViewer v = bare_viewer();
    v.set_draw_list(random_shapes(rng, 3000));
    const qel::rules::DrcResult r = random_markers(rng, 3000);
    v.set_drc_result(r);
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    size_t with_image = 0;
    for (const double zoom : {0.0016, 0.004, 0.011, 0.05}) {
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(std::to_string(zoom) + " " + std::to_string(k));
            v.viewport.zoom = zoom;
            v.viewport.offset = {static_cast<float>(320.0 + 50.3 * frac(rng)), static_cast<float>(240.0 + 40.1 * frac(rng))};
            v.selected_violation = k == 1 ? std::optional<size_t>(7) : std::nullopt;
            const bool separate = k % 2 == 0;
            show_a_halo(v, separate);
            RecordingPainter p;
            v.paint_canvas(p, kCanvas, std::nullopt);
            const PlainImage plain = plain_markers(v, kCanvas);
            const PlainImage shapes = plain_shapes(v, kCanvas);
            with_image += plain.painted;
            const Op* marker_image = image_in(p, kMarkerImageSlot);
            const Op* shape_image = image_in(p, kShapeImageSlot);
            if (separate) {
                // Its own image, drawn after the halo.
                ASSERT_EQ(marker_image != nullptr, plain.painted);
                if (marker_image) EXPECT_TRUE(marker_image->indices == plain.pixels);
                ASSERT_EQ(shape_image != nullptr, shapes.painted);
                if (shape_image) EXPECT_TRUE(shape_image->indices == shapes.pixels);
            } else {
                // Over the shapes in their image.
                EXPECT_FALSE(marker_image);
                ASSERT_EQ(shape_image != nullptr, plain.painted || shapes.painted);
                if (shape_image) EXPECT_TRUE(shape_image->indices == markers_over_shapes(plain.pixels, shapes.pixels));
            }
            // Everything else is drawn in full.
            const Color red = Color::rgb(255, 60, 60), orange = Color::rgb(255, 180, 40);
            size_t lines = 0;
            for (const Op& op : p.of(OpKind::Line))
                lines += op.color == red || op.color == orange || op.color == scale_color(red, 0.7f) ||
                         op.color == scale_color(orange, 0.7f);
            EXPECT_EQ(lines, static_cast<size_t>(std::count(plain.large.begin(), plain.large.end(), OpKind::Line)));
            EXPECT_EQ(p.of(OpKind::Mesh).size() - static_cast<size_t>(std::count(shapes.large.begin(), shapes.large.end(), OpKind::Mesh)),
                      static_cast<size_t>(std::count(plain.large.begin(), plain.large.end(), OpKind::Mesh)));
        }
    }
    EXPECT_GE(with_image, 8u);
}

// ---- keeping the images ----------------------------------------------------------

// What a frame painted into the image of `slot`: its version and pixels,
// or nothing.
struct Shown {
    uint64_t version = 0;
    std::vector<uint32_t> pixels;
};
std::optional<Shown> shown_image(LayoutViewer& v, int slot, const ScreenRect& canvas = kCanvas) {
    RecordingPainter p;
    v.paint_canvas(p, canvas, std::nullopt);
    const Op* image = image_in(p, slot);
    if (!image) return std::nullopt;
    return Shown{image->version, image->indices};
}

TEST(CanvasRaster, ShapeImageIsKeptUntilWhatItShowsChanges) {
    // Two cells of shapes of about a pixel on the same two layers; the
    // second one also holds an instance of the first.
    Library lib("l");
    Cell a("a");
    for (int i = 0; i < 50; ++i) a.add_shape_unchecked(kSolid, Rectangle({i * 3000, 0}, {i * 3000 + 900, 700}));
    for (int i = 0; i < 50; ++i) a.add_shape_unchecked(kHatched, Rectangle({i * 3000, 5000}, {i * 3000 + 900, 5700}));
    const auto a_id = lib.add_cell(std::move(a));
    Cell b("b");
    b.add_shape_unchecked(kSolid, Rectangle({0, 20000}, {800, 20800}));
    b.add_shape_unchecked(kHatched, Rectangle({0, 30000}, {800, 30800}));
    b.add_instance(Instance{"i", a_id, Translate{0, 40000}}, lib);
    const auto b_id = lib.add_cell(std::move(b));
    LayoutViewer v(Design(Technology{}, std::move(lib)), nullptr, [](std::string_view) {});
    v.show_cell_aabb = false;
    v.set_selected_cell(a_id);
    v.view_config.get_or_create(kSolid).fill = FillStyle::Solid;
    v.viewport.zoom = 0.002;
    v.viewport.offset = {10.25f, 400.5f};

    const auto first = shown_image(v, kShapeImageSlot);
    ASSERT_TRUE(first);
    // Nothing changed: the same version and pixels.
    const auto again = shown_image(v, kShapeImageSlot);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->version, first->version);
    EXPECT_EQ(again->pixels, first->pixels);

    struct Change {
        const char* what;
        std::function<void()> apply;
        ScreenRect canvas = kCanvas;
    };
    const std::vector<Change> changes{
        {"pan by a fraction of a pixel", [&] { v.viewport.offset.x += 0.5f; }},
        {"pan by whole pixels", [&] { v.viewport.offset.y -= 3.0f; }},
        {"zoom", [&] { v.viewport.zoom *= 1.04; }},
        {"hide a layer", [&] { v.view_config.find(kHatched)->visible = false; }},
        {"show it again", [&] { v.view_config.find(kHatched)->visible = true; }},
        {"recolour a layer", [&] { v.view_config.find(kSolid)->color = Color::rgb(1, 2, 3).packed(); }},
        {"select another cell", [&] { v.set_selected_cell(b_id); }},
        {"hide instance geometry", [&] { v.set_show_instance_origins(false); }},
        {"show it again", [&] { v.set_show_instance_origins(true); }},
        {"resize the window", [] {}, ScreenRect{{0.0f, 0.0f}, {500.0f, 470.0f}}},
        {"select the first cell again", [&] { v.set_selected_cell(a_id); }, ScreenRect{{0.0f, 0.0f}, {500.0f, 470.0f}}},
    };
    uint64_t version = first->version;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        const auto now = shown_image(v, kShapeImageSlot, c.canvas);
        ASSERT_TRUE(now);
        EXPECT_NE(now->version, version);
        version = now->version;
        const PlainImage plain = plain_shapes(v, c.canvas);
        EXPECT_TRUE(now->pixels == plain.pixels);
        // And kept again while nothing changes.
        EXPECT_EQ(shown_image(v, kShapeImageSlot, c.canvas)->version, version);
    }
    // Toggling the markers does not touch the shapes' image.
    v.show_drc_violations = !v.show_drc_violations;
    EXPECT_EQ(shown_image(v, kShapeImageSlot, changes.back().canvas)->version, version);
}

TEST(CanvasRaster, MarkerImageFollowsTheViewTheResultAndTheSelection) {
    for (const bool separate : {true, false}) {
        SCOPED_TRACE(separate ? "own image" : "in the shapes' image");
        LayoutViewer v = bare_viewer();
        v.set_draw_list({{kHatched, Rectangle({-200, -200}, {200, 200})}});  // 2 x 2 px under the first edge
        show_a_halo(v, separate);
        const int slot = separate ? kMarkerImageSlot : kShapeImageSlot;
        const auto expected = [&] {
            const PlainImage markers = plain_markers(v, kCanvas);
            return separate ? markers.pixels : markers_over_shapes(markers.pixels, plain_shapes(v, kCanvas).pixels);
        };
        const auto rule = DRCRule::min_width("W", kSolid, 10);
        const auto result_with = [&](std::vector<qel::rules::ViolationEdge> edges) {
            qel::rules::DrcResult r;
            for (const auto& e : edges)
                r.violations.push_back(qel::rules::make_violation("c", 1, 0, std::nullopt, rule, 1, 1, e, 10, "e"));
            return r;
        };
        v.set_drc_result(result_with({{0, 0, 300, 0}, {5000, 5000, 5000, 5400}}));
        v.viewport.zoom = 0.005;  // 300 DBU: 1.5 px
        v.viewport.offset = {100.5f, 300.5f};
        const Color dim_red = scale_color(Color::rgb(255, 60, 60), 0.7f);
        const auto first = shown_image(v, slot);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->pixels == expected());
        // The first edge covers screen x 100.5 to 102, y 300.5: pixels 99..103 x 299..301.
        EXPECT_EQ(Color::from_packed(first->pixels[301 * 640 + 103]), straight_alpha(dim_red));
        EXPECT_EQ(first->pixels[302 * 640 + 103], 0u);
        if (!separate) {  // over the shape: the marker blended with it
            EXPECT_NE(first->pixels[300 * 640 + 100], straight_alpha(dim_red).packed());
            EXPECT_EQ(Color::from_packed(first->pixels[300 * 640 + 100]).a, 255);
        }
        EXPECT_EQ(shown_image(v, slot)->version, first->version);

        struct Change {
            const char* what;
            std::function<void()> apply;
        };
        const std::vector<Change> changes{
            {"pan", [&] { v.viewport.offset.x += 2.0f; }},
            {"zoom", [&] { v.viewport.zoom *= 1.1; }},
            {"select a violation", [&] { v.selected_violation = 0; }},
            {"a new result", [&] { v.set_drc_result(result_with({{100, 100, 200, 100}})); }},
        };
        uint64_t version = first->version;
        for (const Change& c : changes) {
            SCOPED_TRACE(c.what);
            c.apply();
            const auto now = shown_image(v, slot);
            ASSERT_TRUE(now);
            EXPECT_NE(now->version, version);
            version = now->version;
            EXPECT_TRUE(now->pixels == expected());
            EXPECT_EQ(shown_image(v, slot)->version, version);
        }
        // Hidden markers leave no trace; shown again, they come back.
        v.show_drc_violations = false;
        const auto hidden = shown_image(v, slot);
        if (separate) {
            EXPECT_FALSE(hidden);
        } else {
            ASSERT_TRUE(hidden);
            EXPECT_NE(hidden->version, version);
            EXPECT_TRUE(hidden->pixels == plain_shapes(v, kCanvas).pixels);
        }
        v.show_drc_violations = true;
        const auto back = shown_image(v, slot);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->pixels == expected());
        // Selecting the only small marker takes it out of the image: it is
        // drawn in full.
        v.selected_violation = 0;
        const auto selected = shown_image(v, slot);
        if (separate)
            EXPECT_FALSE(selected);
        else
            EXPECT_TRUE(selected && selected->pixels == plain_shapes(v, kCanvas).pixels);
    }
}

}  // namespace
