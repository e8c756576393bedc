/*
 * Checks what LayoutViewer::paint_canvas emits for shapes, halos, DRC violations, boxes, text
 * overlays, the ruler and the selection. Each test paints into a RecordingPainter and inspects the
 * recorded ops by kind, colour, width, points and anchor. A test sets viewport, styles or state
 * fields directly on a viewer, paints, and compares the ops with screen positions worked out from
 * the viewport. With zoom 1 and offset (100, 500), world (x, y) lands at screen (100 + x, 500 -
 * y), so screen y grows downward while world y grows upward.
 */
#include <gtest/gtest.h>

#include "library/library.hpp"
#include "design/design.hpp"
#include "viewer/layout_viewer.hpp"
#include "viewer/recording_painter.hpp"

using namespace qel::viewer;
using qel::rules::DRCRule;
using qel::geo::Polygon;
using qel::geo::Rectangle;
using qel::geo::Translate;
using qel::geo::Vertex;
using qel::library::Cell;
using qel::library::Instance;
using qel::library::Library;
using qel::design::Design;
using qel::tech::FillStyle;
using qel::tech::LayerStyle;
using qel::tech::Technology;
using qel::viewer::testing::Op;
using qel::viewer::testing::OpKind;
using qel::viewer::testing::RecordingPainter;

namespace {

// The 800 x 600 px screen area that every paint uses; shapes whose screen box falls outside it
// produce no op.
const ScreenRect kCanvas{{0.0f, 0.0f}, {800.0f, 600.0f}};
// Shared style colour; solid fills are checked as scale_color of it by 0.3 and hatch lines by 0.5.
const Color kBlue = Color::rgb(40, 90, 220);

// One cell whose shapes the tests below replace; zoom 1 with the world
// origin at screen (100, 500).
LayoutViewer viewer_with(const Technology& tech, std::vector<DrawItem> items) {
    Library lib("l");
    lib.create_cell("c");
    LayoutViewer v(Design(tech, std::move(lib)), nullptr, [](std::string_view) {});
    // The draw list is set after construction, so it holds exactly the given items, whatever the
    // viewer built from cell "c".
    v.set_draw_list(std::move(items));
    v.viewport.zoom = 1.0;
    v.viewport.offset = {100.0f, 500.0f};
    // The cell box is hidden so that it adds no Rect op to the shape counts below.
    v.show_cell_aabb = false;
    return v;
}

RecordingPainter paint(LayoutViewer& v) {
    RecordingPainter p;
    // No pointer position is passed, so no cursor-coordinate text is drawn; the boxes test passes
    // one to see that text.
    v.paint_canvas(p, kCanvas, std::nullopt);
    return p;
}

TEST(CanvasShapes, FillStylesDecideHowEachShapeIsPainted) {
    // Layers that differ only in fill style and visibility; a fifth layer {9, 9} below has no
    // style at all.
    const LayerId solid{1, 0}, nofill{2, 0}, vertical{3, 0}, hidden{4, 0};
    LayoutViewer v = viewer_with(Technology{}, {});
    v.view_config.insert_if_missing(solid, LayerStyle{"s", kBlue.packed(), true, FillStyle::Solid});
    v.view_config.insert_if_missing(nofill, LayerStyle{"n", kBlue.packed(), true, FillStyle::NoFill});
    v.view_config.insert_if_missing(vertical, LayerStyle{"v", kBlue.packed(), true, FillStyle::Vertical});
    v.view_config.insert_if_missing(hidden, LayerStyle{"h", kBlue.packed(), false, FillStyle::Solid});
    const Polygon square(std::vector<Vertex>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    // A six-vertex L shape, concave, so a solid fill has to be split into triangle pieces.
    const Polygon ell(std::vector<Vertex>{{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}});
    struct Case {
        const char* what;
        DrawItem item;
        OpKind kind;
        size_t count;  // of that kind
    };
    // Each case paints its item alone and expects exactly count ops of kind; a zero count means
    // the item yields no shape op of any kind.
    const Case cases[] = {
        {"solid rectangle: translucent fill and outline", {solid, Rectangle({0, 0}, {100, 50})}, OpKind::Rect, 1},
        {"solid convex polygon: one filled polygon", {solid, square}, OpKind::ConvexPolygon, 1},
        {"solid concave polygon: its triangle pieces", {solid, ell}, OpKind::Mesh, 1},
        {"unfilled polygon: 1 px outline", {nofill, ell}, OpKind::Polyline, 1},
        {"hatched polygon: outline only", {vertical, square}, OpKind::Polyline, 1},
        {"path: a thick open polyline", {solid, qel::geo::Path({{0, 0}, {300, 0}}, 40, qel::geo::EndStyle::Butt)},
         OpKind::Polyline, 1},
        {"zero-width path: nothing", {solid, qel::geo::Path({{0, 0}, {300, 0}}, 0, qel::geo::EndStyle::Butt)},
         OpKind::Polyline, 0},
        {"hidden layer: nothing", {hidden, Rectangle({0, 0}, {100, 50})}, OpKind::Rect, 0},
        {"unstyled layer: nothing", {{9, 9}, Rectangle({0, 0}, {100, 50})}, OpKind::Rect, 0},
        {"off the canvas: nothing", {solid, Rectangle({5000, 0}, {5100, 50})}, OpKind::Rect, 0},
    };
    for (const Case& c : cases) {
        v.set_draw_list({c.item});
        const RecordingPainter p = paint(v);
        const auto ops = p.of(c.kind);
        ASSERT_EQ(ops.size(), c.count) << c.what;
        // Only the grid's lines and label besides the shape itself.
        size_t shape_ops = 0;
        // Counting every op that is neither a grid Line nor Text proves the item made no extra op
        // of another kind, e.g. a solid rectangle emits one Rect carrying both fill and outline
        // rather than a Rect plus a Polyline.
        for (const Op& op : p.ops)
            if (op.kind != OpKind::Line && op.kind != OpKind::Text) ++shape_ops;
        EXPECT_EQ(shape_ops, c.count) << c.what;
        if (c.count == 0) continue;
        const Op& op = ops[0];
        switch (c.kind) {
            case OpKind::Rect:
                EXPECT_EQ(op.fill, scale_color(kBlue, 0.3f)) << c.what;
                EXPECT_EQ(op.color, kBlue) << c.what;
                EXPECT_EQ(op.width, 1.0f) << c.what;
                // Rectangle (0, 0)-(100, 50) maps to screen x 100..200 and y 500 - 50 = 450 up to
                // 500, with the top-left screen corner first.
                EXPECT_EQ(op.points[0], (Pos2{100.0f, 450.0f})) << c.what;
                EXPECT_EQ(op.points[1], (Pos2{200.0f, 500.0f})) << c.what;
                break;
            case OpKind::ConvexPolygon:
                EXPECT_EQ(op.color, scale_color(kBlue, 0.3f)) << c.what;
                break;
            case OpKind::Mesh:
                // Three indices per triangle piece of ell.
                EXPECT_EQ(op.indices.size(), 3 * ell.pieces().size()) << c.what;
                EXPECT_EQ(op.color, scale_color(kBlue, 0.3f)) << c.what;
                break;
            case OpKind::Polyline:
                // A path is stroked open with its own width in DBU, which at zoom 1 is 40 px;
                // polygon outlines are closed 1 px lines.
                if (c.item.shape.is_path()) {
                    EXPECT_FALSE(op.closed) << c.what;
                    EXPECT_EQ(op.width, 40.0f) << c.what;
                } else {
                    EXPECT_TRUE(op.closed) << c.what;
                    EXPECT_EQ(op.width, 1.0f) << c.what;
                }
                EXPECT_EQ(op.color, kBlue) << c.what;
                break;
            default:
                break;
        }
    }

    // A hatched rectangle gets its outline, no fill, and hatch lines in half
    // its colour; shapes under half a pixel are skipped.
    v.set_draw_list({{vertical, Rectangle({0, 0}, {1000, 500})}});
    // At zoom 1 the 1000 x 500 rectangle spans screen x 100..1100, wider than the canvas.
    RecordingPainter hatched = paint(v);
    ASSERT_EQ(hatched.of(OpKind::Rect).size(), 1u);
    EXPECT_EQ(hatched.of(OpKind::Rect)[0].fill, kTransparent);
    // World x = 0, 250, 500 are on the 800 px canvas; 750 and 1000 fall right of it.
    EXPECT_EQ(hatched.with_color(scale_color(kBlue, 0.5f)).size(), 3u);
    v.viewport.zoom = 0.0004;  // 1000 x 500 DBU -> 0.4 x 0.2 px
    // 0.4 px is under the half-pixel limit, so not even the outline Rect is emitted.
    EXPECT_TRUE(paint(v).of(OpKind::Rect).empty());
}

TEST(CanvasShapes, ShapesOfAFewPixelsGoIntoOneImage) {
    const LayerId solid{1, 0};
    LayoutViewer v = viewer_with(Technology{}, {});
    v.view_config.insert_if_missing(solid, LayerStyle{"s", kBlue.packed(), true, FillStyle::Solid});
    v.viewport.zoom = 0.01;  // 200 x 100 DBU -> 2 x 1 px
    // The second rectangle is 100 x 40 DBU, 1 x 0.4 px at this zoom.
    v.set_draw_list({{solid, Rectangle({0, 0}, {200, 100})}, {solid, Rectangle({500, 0}, {600, 40})}});
    RecordingPainter p = paint(v);
    EXPECT_TRUE(p.of(OpKind::Rect).empty());
    // Both small rectangles end up as pixels of a single canvas-sized image instead of Rect ops.
    const auto images = p.of(OpKind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].width, 800.0f);
    // The image records 800 as its width and "600", the canvas height, as its text.
    EXPECT_EQ(images[0].text, "600");
    // indices holds one packed colour per pixel, row by row with 800 pixels a row, so pixel (x, y)
    // is at y * 800 + x.
    const auto at = [&](int x, int y) { return Color::from_packed(images[0].indices[static_cast<size_t>(y) * 800 + x]); };
    // The first rectangle covers screen x 100..102, y 499..500.
    EXPECT_EQ(at(100, 499), kBlue);
    EXPECT_EQ(at(102, 500), kBlue);
    // World x 500..600 at zoom 0.01 gives screen x 100 + 5 = 105 to 106.
    EXPECT_EQ(at(105, 500), kBlue);  // the second one, at x 105..106
    // x 104 is the gap between the two rectangles; y 497 lies above the first.
    EXPECT_EQ(at(104, 500), kTransparent);
    EXPECT_EQ(at(100, 497), kTransparent);
    // Larger shapes are painted as primitives and no image is made.
    v.viewport.zoom = 1.0;
    RecordingPainter big = paint(v);
    EXPECT_TRUE(big.of(OpKind::Image).empty());
    EXPECT_EQ(big.of(OpKind::Rect).size(), 2u);
}

TEST(CanvasHalos, DrawnOnlyForLayersWithTheirFlagOn) {
    LayoutViewer v = viewer_with(Technology{}, {});
    const LayerId m1{31, 0};
    // A 100 DBU high halo with a label: the label needs zoom >= 1.75.
    v.overlay_entries.push_back(
        {{Polygon(std::vector<Vertex>{{0, 0}, {300, 0}, {300, 100}, {0, 100}})}, "M1", m1, kBlue.packed(), false});
    // With the halo flag off only the grid draws lines; this count is the baseline for the check
    // below.
    const size_t grid_lines = paint(v).of(OpKind::Line).size();
    v.halo_flags[m1] = true;
    RecordingPainter p = paint(v);
    const auto dashes = p.with_color(kBlue);
    // 300 px edges: 17 dashes each; 100 px edges: 6 each.
    EXPECT_EQ(dashes.size(), 2u * 17u + 2u * 6u);
    for (const Op& d : dashes) EXPECT_EQ(d.width, 3.0f);
    // The dashes are Line ops added on top of the unchanged grid lines, and nothing else adds
    // lines.
    EXPECT_EQ(p.of(OpKind::Line).size(), grid_lines + dashes.size());
    EXPECT_TRUE(p.texts_containing("M1").empty());  // size 4 at zoom 1
    v.viewport.zoom = 2.0;
    RecordingPainter zoomed = paint(v);
    const auto label = zoomed.texts_containing("M1");
    ASSERT_EQ(label.size(), 1u);
    // The label size scales with zoom: 4 at zoom 1, 8 at zoom 2.
    EXPECT_EQ(label[0].width, 8.0f);
    EXPECT_EQ(label[0].anchor, Anchor::LeftBottom);
    // At zoom 2 the halo's top edge, world y 100, is at screen y 500 - 200 = 300; the label's
    // bottom-left corner sits 2 px right of the left edge and 1 px above the top edge.
    EXPECT_EQ(label[0].points[0], (Pos2{100.0f + 2.0f, 500.0f - 200.0f - 1.0f}));
    // The global switch hides halos although the layer's flag stays on.
    v.show_drc_halos = false;
    EXPECT_TRUE(paint(v).with_color(kBlue).empty());
}

TEST(CanvasViolations, ColoursShapesAndSelection) {
    LayoutViewer v = viewer_with(Technology{}, {});
    qel::rules::DrcResult r;
    const auto error_rule = DRCRule::min_width("W", {1, 0}, 10);
    auto warning_rule = error_rule;
    warning_rule.severity = qel::rules::Severity::Warning;
    // Four violations: an error point, a warning edge, an error region (a 100 DBU square) and an
    // error point far right of the canvas.
    r.violations.push_back(qel::rules::make_violation("c", 1, 0, std::nullopt, error_rule, 1, 1,
                                                    qel::rules::ViolationPoint{100, 100}, 10, "p"));
    r.violations.push_back(qel::rules::make_violation("c", 1, 0, std::nullopt, warning_rule, 1, 1,
                                                    qel::rules::ViolationEdge{0, 0, 200, 0}, 10, "e"));
    std::vector<qel::geo::Vector2> tri{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    r.violations.push_back(qel::rules::make_violation("c", 1, 0, std::nullopt, error_rule, 1, 1,
                                                    qel::rules::ViolationRegion{qel::geo::PolygonF64(tri, {})}, 10, "r"));
    r.violations.push_back(qel::rules::make_violation("c", 1, 0, std::nullopt, error_rule, 1, 1,
                                                    qel::rules::ViolationPoint{90000, 0}, 10, "offscreen"));
    v.set_drc_result(r);
    // Index 0 is the point at (100, 100), screen (200, 400).
    v.selected_violation = 0;
    const Color red = Color::rgb(255, 60, 60);
    // Unselected errors are drawn in red scaled by 0.7 and warnings in orange scaled by 0.7.
    const Color dim_red = scale_color(red, 0.7f);
    const Color dim_orange = scale_color(Color::rgb(255, 180, 40), 0.7f);
    RecordingPainter p = paint(v);
    const auto crosses = p.with_color(red);  // the selected point: full colour
    ASSERT_EQ(crosses.size(), 2u);
    // The cross is two lines; the first starts 8 px up and left of the point.
    EXPECT_EQ(crosses[0].points[0], (Pos2{200.0f - 8, 400.0f - 8}));
    EXPECT_EQ(crosses[0].width, 2.0f);
    const auto edge = p.with_color(dim_orange);
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_EQ(edge[0].width, 3.0f);
    const auto mesh = p.of(OpKind::Mesh);
    ASSERT_EQ(mesh.size(), 1u);
    // The four-vertex region is split as a fan into triangles (0, 1, 2) and (0, 2, 3).
    EXPECT_EQ(mesh[0].indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // The region fill is its outline colour scaled again by 0.25.
    EXPECT_EQ(mesh[0].color, scale_color(dim_red, 0.25f));
    ASSERT_EQ(p.with_color(dim_red).size(), 1u);  // the region outline; the off-canvas point is culled
    EXPECT_TRUE(p.with_color(dim_red)[0].closed);
    v.show_drc_violations = false;
    EXPECT_TRUE(paint(v).of(OpKind::Mesh).empty());
}

TEST(CanvasBoxes, CellBoxInstanceBoxesAndOverlayTexts) {
    Technology tech;
    Library lib("l");
    Cell leaf("leaf");
    leaf.add_shape_unchecked(LayerId{1, 0}, Rectangle({0, 0}, {400, 300}));
    const auto leaf_id = lib.add_cell(std::move(leaf));
    Cell top("top");
    top.add_instance(Instance{"u0", leaf_id, Translate{100, 0}}, lib);
    // The "ghost" instance names cell id 77, which is not in the library; painting still draws
    // u0's box and labels, and only one "u0" text.
    top.add_instance(Instance{"ghost", qel::ids::CellId::Id(77), Translate{}}, lib);
    lib.add_cell(std::move(top));
    LayoutViewer v(Design(tech, std::move(lib)), nullptr, [](std::string_view) {});
    v.viewport.zoom = 1.0;
    v.viewport.offset = {100.0f, 500.0f};
    // A fixed frame time makes the "Frame Time" text predictable.
    v.frame_time_ms = 1.234f;
    RecordingPainter p;
    // The pointer at screen (300, 400) is world (200, 100), which the cursor text below reports.
    v.paint_canvas(p, kCanvas, Pos2{300.0f, 400.0f});

    const auto boxes = p.of(OpKind::Rect);
    const auto instance_box = std::find_if(boxes.begin(), boxes.end(), [](const Op& o) { return o.width == 1.0f && o.color == Color::rgb(180, 180, 180); });
    ASSERT_NE(instance_box, boxes.end());
    // u0 places leaf's 400 x 300 box at world (100, 0)-(500, 300), which is screen (200,
    // 200)-(600, 500).
    EXPECT_EQ(instance_box->points[0], (Pos2{200.0f, 200.0f}));
    EXPECT_EQ(instance_box->points[1], (Pos2{600.0f, 500.0f}));
    // Label size 300 x 0.025 = 7.5: instance name and master name.
    ASSERT_EQ(p.texts_containing("u0").size(), 1u);
    EXPECT_EQ(p.texts_containing("u0")[0].anchor, Anchor::LeftBottom);
    ASSERT_EQ(p.texts_containing("leaf").size(), 1u);
    // The master name is anchored by its bottom-right at the box's top-right screen corner (600,
    // 200).
    EXPECT_EQ(p.texts_containing("leaf")[0].points[0], (Pos2{600.0f, 200.0f}));
    EXPECT_EQ(p.texts_containing("leaf")[0].anchor, Anchor::RightBottom);
    // The cell box in white, 2.5 px, its name four times in black and once in white.
    const auto cell_box = std::find_if(boxes.begin(), boxes.end(), [](const Op& o) { return o.width == 2.5f; });
    ASSERT_NE(cell_box, boxes.end());
    EXPECT_EQ(cell_box->color, kWhite);
    const auto names = p.texts_containing("top");
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[4].color, kWhite);
    // The black copies come first and the white one last, on top of them.
    EXPECT_EQ(names[0].color, kBlack);
    EXPECT_EQ(names[4].width, 12.0f);
    // Origin dots: the instance's in yellow, the world origin in white.
    const auto dots = p.of(OpKind::Circle);
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[0].color, Color::rgb(255, 255, 0));
    // The instance origin, world (100, 0), is at screen (200, 500).
    EXPECT_EQ(dots[0].points[0], (Pos2{200.0f, 500.0f}));
    EXPECT_EQ(dots[1].color, kWhite);
    // Cursor coordinates and frame time.
    const auto cursor = p.texts_containing("X: ");
    ASSERT_EQ(cursor.size(), 1u);
    // World (200, 100) at 1000 DBU per µm reads 0.200 and 0.100 µm.
    EXPECT_EQ(cursor[0].text, "X: 0.200 µm\nY: 0.100 µm");
    // 10 px from the left edge and 30 px above the 600 px bottom.
    EXPECT_EQ(cursor[0].points[0], (Pos2{10.0f, 570.0f}));
    const auto frame = p.texts_containing("Frame Time");
    ASSERT_EQ(frame.size(), 1u);
    // Rounded to two decimals: 1.234 gives 1.23.
    EXPECT_EQ(frame[0].text, "Frame Time: 1.23 ms");
    EXPECT_EQ(frame[0].anchor, Anchor::RightBottom);
    // Anchored 10 px in from the bottom-right corner (800, 600).
    EXPECT_EQ(frame[0].points[0], (Pos2{790.0f, 590.0f}));

    // The ruler and its text.
    v.ruler_start = Vertex{0, 0};
    // A 3-4-5 triangle: d = sqrt(3000² + 4000²) = 5000 DBU, which is 5 µm.
    v.ruler_end = Vertex{3000, 4000};
    RecordingPainter ruler;
    v.paint_canvas(ruler, kCanvas, std::nullopt);
    const auto text = ruler.texts_containing("dx=");
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, "dx=3.000 µm  dy=4.000 µm  d=5.000 µm  (5000 DBU)");
    EXPECT_EQ(ruler.with_color(Color::rgb(255, 240, 80)).size(), 4u);  // line, two dots, text
    EXPECT_TRUE(ruler.texts_containing("X: ").empty());  // no pointer over the window
}

TEST(CanvasSelection, SelectedPolygonOutlineAndRuleContext) {
    Technology tech;
    // A spacing rule on the selected shape's layer 1:0 is what makes the yellow spacing halo
    // around it.
    ASSERT_TRUE(tech.add_rule(DRCRule::min_spacing_intra("S", {1, 0}, 20)));
    const Polygon square(std::vector<Vertex>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    LayoutViewer v = viewer_with(tech, {{{1, 0}, square}});
    v.selected_shape = 0;
    const Color yellow = Color::rgb(255, 230, 80);
    RecordingPainter p = paint(v);
    const auto highlighted = p.with_color(yellow);
    ASSERT_FALSE(highlighted.empty());
    // The first yellow op is the 2.5 px outline of the selected square itself.
    EXPECT_EQ(highlighted[0].kind, OpKind::Polyline);
    EXPECT_EQ(highlighted[0].width, 2.5f);
    EXPECT_GT(highlighted.size(), 10u);  // the dashed spacing halo
    v.selected_shape = 5;  // out of range: nothing
    EXPECT_TRUE(paint(v).with_color(yellow).empty());
}

}  // namespace
