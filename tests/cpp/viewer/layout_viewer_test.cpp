/*
 * Tests LayoutViewer behaviour outside painting: start-up selection and its trace, flattening and
 * DRC on cell selection, default styles, draw-list contents, cyclic hierarchies, cell filtering,
 * click picking, ruler snapping, pan, zoom and violation framing. A Recorder supplies the trace
 * sink and a DRC runner that logs the cell it received, so the trace order and the cell DRC saw
 * can be compared exactly. Input goes through handle_canvas_input with hand-built CanvasInput
 * values, and screen positions are converted with the viewport each test sets. The cell-list and
 * panel helpers are checked as plain string results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/library.hpp"
#include "design/design.hpp"
#include "viewer/cell_list.hpp"
#include "viewer/layout_viewer.hpp"
#include "viewer/panel_text.hpp"

using namespace qel::viewer;
using qel::rules::DRCRule;
using qel::geo::Orientation;
using qel::geo::Rectangle;
using qel::geo::Translate;
using qel::geo::Vertex;
using qel::library::Cell;
using qel::library::Instance;
using qel::library::Library;
using qel::design::Design;
using qel::tech::Technology;

namespace {

const LayerId kM1{31, 0}, kM2{32, 0};

// Captures the viewer's trace lines and stands in for the DRC runner.
struct Recorder {
    std::vector<std::string> lines;
    std::vector<std::string> checked;  // names of the cells given to the DRC runner
    TraceSink sink() {
        return [this](std::string_view l) { lines.emplace_back(l); };
    }
    DrcRunner runner() {
        // The runner ignores the technology and the cell's shapes; each call yields exactly one
        // min-width violation at (1000, 2000), which the pan/zoom test later frames.
        return [this](const Cell& c, const Technology&) {
            checked.push_back(c.name);
            qel::rules::DrcResult r;
            const auto rule = DRCRule::min_width("W", kM1, 100);
            r.violations.push_back(qel::rules::make_violation(c.name, 31, 0, std::nullopt, rule, 50.0, 50.0,
                                                            qel::rules::ViolationPoint{1000, 2000}, 100, "too narrow"));
            return r;
        };
    }
};

Technology tech_with_m1() {
    Technology tech;
    // M1 is defined invisible and named "metal1", which the style checks read back; its spacing
    // rule is the only rule, so one overlay entry appears at start-up.
    tech.add_layer_def(kM1, "M1", qel::tech::LayerStyle::from_rgb(40, 90, 220, false, {}, "metal1"));
    EXPECT_TRUE(tech.add_rule(DRCRule::min_spacing_intra("M1.S", kM1, 100)));
    return tech;
}

// top -> {leaf at (5000, 0) R90, leaf at (0, 0)}; leaf holds one M1 and one
// undefined-layer rectangle.
Design two_level_design() {
    Library lib("lib");
    Cell leaf("leaf");
    leaf.add_shape_unchecked(kM1, Rectangle({0, 0}, {1000, 500}));
    leaf.add_shape_unchecked(LayerId{3, 0}, Rectangle({0, 0}, {10, 10}));
    const auto leaf_id = lib.add_cell(std::move(leaf));
    Cell top("top");
    // R90 turns leaf's (0, 0)-(1000, 500) into (-500, 0)-(0, 1000), and the shift by 5000 gives
    // (4500, 0)-(5000, 1000), the box the start-up test looks for.
    top.add_instance(Instance{"i0", leaf_id, Translate{5000, 0, Orientation::R90}}, lib);
    top.add_instance(Instance{"i1", leaf_id, Translate{}}, lib);
    // Top's own M2 square; it becomes draw-list item 0, which the click test picks.
    top.add_shape_unchecked(kM2, Rectangle({-100, -100}, {0, 0}));
    lib.add_cell(std::move(top));
    return Design(tech_with_m1(), std::move(lib));
}

TEST(LayoutViewer, StartUpSelectsTheFirstTopCellAndTracesEachStep) {
    Recorder rec;
    LayoutViewer v(two_level_design(), rec.runner(), rec.sink());
    ASSERT_EQ(v.top_cells.size(), 1u);
    // Only "top" is a top cell because leaf is instantiated by it.
    EXPECT_EQ(v.library().get_cell(v.top_cells[0])->name, "top");
    ASSERT_TRUE(v.selected_cell);
    EXPECT_EQ(*v.selected_cell, v.top_cells[0]);
    // The trace order is checked line by line. The 5 flattened shapes are top's one square plus
    // two rectangles from each of the two leaf instances.
    const std::vector<std::string> expected{
        "[viewer] LayoutViewer::new: start (2 cells)\n",
        "[viewer] set_selected_cell: \"top\"\n",
        "[viewer] set_selected_cell: ensure_styles_initialized\n",
        "[viewer] set_selected_cell: rebuild_cache\n",
        "[viewer] set_selected_cell: flattening cell with instances...\n",
        "[viewer] set_selected_cell: flatten done (5 shapes)\n",
        "[viewer] set_selected_cell: running DRC...\n",
        "[viewer] set_selected_cell: DRC done (1 violations)\n",
        "[viewer] set_selected_cell: building overlay cache...\n",
        "[viewer] set_selected_cell: overlay cache done (1 entries)\n",
    };
    EXPECT_EQ(rec.lines, expected);
    // The flattened cell is what DRC sees.
    EXPECT_EQ(rec.checked, std::vector<std::string>{"top"});
    ASSERT_TRUE(v.flattened_cell);
    // Styles: M1 from the technology (name, colour, visibility), the rest default.
    EXPECT_EQ(v.view_config.find(kM1)->name, "metal1");
    EXPECT_FALSE(v.view_config.find(kM1)->visible);
    // Layers without a technology definition get a "Layer L:D" name.
    EXPECT_EQ(v.view_config.find({3, 0})->name, "Layer 3:0");
    EXPECT_EQ(v.view_config.find(kM2)->name, "Layer 32:0");
    // Draw list: own shapes, then each instance's, transformed into top's frame.
    ASSERT_EQ(v.draw_list().size(), 5u);
    EXPECT_EQ(v.draw_list()[0].layer, kM2);
    bool rotated = false;
    for (const auto& item : v.draw_list())
        if (item.layer == kM1 && item.shape.aabb() == (qel::geo::AABB{{4500, 0}, {5000, 1000}})) rotated = true;
    EXPECT_TRUE(rotated);

    // Without instance geometry only the own shape remains; the DRC result
    // and halos stay.
    v.set_show_instance_origins(false);
    EXPECT_EQ(v.draw_list().size(), 1u);
    EXPECT_TRUE(v.drc_result());
    EXPECT_EQ(v.overlay_entries.size(), 1u);
}

TEST(LayoutViewer, UnflattenedCellTracesPlainDrcDone) {
    Recorder rec;
    LayoutViewer v(two_level_design(), rec.runner(), rec.sink());
    // Cleared so that only the traces and DRC calls of the next selection are checked.
    rec.lines.clear();
    rec.checked.clear();
    // Both selections are set to show that choosing another cell clears them.
    v.selected_violation = 0;
    v.selected_shape = 0;
    v.set_selected_cell(*v.library().get_id_by_name("leaf"));
    EXPECT_EQ(rec.lines[0], "[viewer] set_selected_cell: \"leaf\"\n");
    // Leaf has no instances, so it is checked unflattened and the done line carries no count.
    EXPECT_NE(std::find(rec.lines.begin(), rec.lines.end(), "[viewer] set_selected_cell: DRC done\n"), rec.lines.end());
    EXPECT_FALSE(v.flattened_cell);
    EXPECT_EQ(rec.checked, std::vector<std::string>{"leaf"});
    EXPECT_FALSE(v.selected_violation);
    EXPECT_FALSE(v.selected_shape);

    // A cell that is not in the library: nothing drawn, no DRC result.
    v.set_selected_cell(qel::ids::CellId::Id(999));
    EXPECT_TRUE(v.draw_list().empty());
    EXPECT_FALSE(v.drc_result());
    EXPECT_TRUE(v.overlay_entries.empty());
}

TEST(LayoutViewer, EmptyLibraryAndCyclicHierarchies) {
    Recorder rec;
    LayoutViewer empty(Design(Technology{}, Library("empty")), rec.runner(), rec.sink());
    EXPECT_FALSE(empty.selected_cell);
    EXPECT_TRUE(empty.top_cells.empty());
    EXPECT_FALSE(empty.drc_result());
    // With no cells there is nothing to select, and the trace stops after the start line.
    EXPECT_EQ(rec.lines, std::vector<std::string>{"[viewer] LayoutViewer::new: start (0 cells)\n"});

    // a -> b -> a: no top cell, so every cell is listed as one; building the
    // draw list terminates.
    Library lib("cyc");
    const auto a = lib.create_cell("a");
    const auto b = lib.create_cell("b");
    lib.get_cell(a)->add_shape_unchecked(kM1, Rectangle({0, 0}, {10, 10}));
    lib.get_cell(b)->add_shape_unchecked(kM1, Rectangle({0, 0}, {20, 20}));
    lib.get_cell(a)->add_instance(Instance{"ab", b, Translate{100, 0}}, lib);
    lib.get_cell(b)->add_instance(Instance{"ba", a, Translate{0, 100}}, lib);
    LayoutViewer v(Design(Technology{}, std::move(lib)), nullptr, [](std::string_view) {});
    // Both cells are instantiated, so neither would be a top cell; both are listed, in creation
    // order, and the first is selected.
    EXPECT_EQ(v.top_cells, (std::vector<CellId>{a, b}));
    EXPECT_EQ(*v.selected_cell, a);
    // The walk a → ab → b → ba would reach a again, so b's instance of a adds nothing: a's square
    // and b's square only.
    EXPECT_EQ(v.draw_list().size(), 2u);  // a's shape and b's, b's instance of a skipped
}

TEST(CellList, FilterTopCellsAndRowTexts) {
    // Matching is a case-insensitive substring test: "INV" matches "inv_x1" and "Inverter" but not
    // "nand2".
    EXPECT_TRUE(name_matches_filter("inv_x1", "INV"));
    EXPECT_TRUE(name_matches_filter("Inverter", "INV"));
    EXPECT_FALSE(name_matches_filter("nand2", "INV"));
    EXPECT_TRUE(name_matches_filter("anything", ""));
    // A marked row starts with "* ", others with two spaces, so the names line up.
    EXPECT_EQ(cell_row_text("top", true), "* top");
    EXPECT_EQ(cell_row_text("leaf", false), "  leaf");

    Library lib("l");
    const auto c0 = lib.create_cell("nand2");
    const auto c1 = lib.create_cell("Inverter");
    const auto c2 = lib.create_cell("inv_x1");
    LayoutViewer v(Design(Technology{}, std::move(lib)), nullptr, [](std::string_view) {});
    v.filter_text = "INV";
    // The filtered cells keep library order.
    EXPECT_EQ(v.filtered_cells(), (std::vector<CellId>{c1, c2}));
    v.filter_text.clear();
    EXPECT_EQ(v.filtered_cells(), (std::vector<CellId>{c0, c1, c2}));
}

TEST(LayoutViewer, ClickPicksAndTogglesTheSelection) {
    LayoutViewer v(two_level_design(), nullptr, [](std::string_view) {});
    v.viewport.zoom = 1.0;
    // At zoom 1 with this offset, world (x, y) is screen (x, 1000 - y).
    v.viewport.offset = {0.0f, 1000.0f};
    CanvasInput click;
    click.hovered = true;
    click.primary_clicked = true;
    click.pointer = Pos2{-50.0f, 1050.0f};  // world (-50, -50): top's own M2 square
    v.handle_canvas_input(click);
    // Index 0 is top's own M2 square, the first draw-list item.
    EXPECT_EQ(v.selected_shape, 0u);
    // Clicking the selected shape again clears the selection.
    v.handle_canvas_input(click);
    EXPECT_FALSE(v.selected_shape);
    // This click reselects, so the next one checks that a click on empty space, screen (3000, 0) =
    // world (3000, 1000), deselects.
    v.handle_canvas_input(click);
    click.pointer = Pos2{3000.0f, 0.0f};  // empty canvas
    v.handle_canvas_input(click);
    EXPECT_FALSE(v.selected_shape);
    // The ruler mode does not pick.
    v.ruler_mode = true;
    click.pointer = Pos2{-50.0f, 1050.0f};
    // In ruler mode a click does not pick shapes.
    v.handle_canvas_input(click);
    EXPECT_FALSE(v.selected_shape);
}

TEST(LayoutViewer, RulerSnapsOrFollowsThePointer) {
    LayoutViewer v(two_level_design(), nullptr, [](std::string_view) {});
    v.viewport.zoom = 1.0;
    v.viewport.offset = {0.0f, 1000.0f};
    v.ruler_mode = true;
    // Drag from near the corner (1000, 500) of i1's M1 rectangle.
    CanvasInput start;
    start.hovered = true;
    start.primary_drag_started = true;
    start.primary_dragging = true;
    // Screen (1003, 497) is world (1003, 503), 3 DBU from i1's corner (1000, 500) on each axis, so
    // the start snaps to that corner.
    start.drag_origin = {1003.0f, 497.0f};
    start.pointer = Pos2{1003.0f, 497.0f};
    v.handle_canvas_input(start);
    EXPECT_EQ(v.ruler_start, (Vertex{1000, 500}));
    EXPECT_FALSE(v.snap_marker);  // hidden while dragging
    // Far from everything: the end is forced onto the vertical through the start.
    CanvasInput drag;
    drag.hovered = true;
    drag.primary_dragging = true;
    drag.pointer = Pos2{1700.0f, -2000.0f};  // world (1700, 3000)
    v.handle_canvas_input(drag);
    // The end keeps the start's x of 1000 and takes the pointer's y of 3000.
    EXPECT_EQ(v.ruler_end, (Vertex{1000, 3000}));
    // With Shift the end follows the pointer exactly.
    drag.shift = true;
    v.handle_canvas_input(drag);
    EXPECT_EQ(v.ruler_end, (Vertex{1700, 3000}));
    // Hovering after the drag shows the snap marker at the nearest vertex.
    CanvasInput hover;
    hover.hovered = true;
    // World (995, 496), 5 DBU from the corner (1000, 500) on x and 4 on y.
    hover.pointer = Pos2{995.0f, 504.0f};
    v.handle_canvas_input(hover);
    EXPECT_EQ(v.snap_marker, (Vertex{1000, 500}));
    hover.shift = true;
    v.handle_canvas_input(hover);
    // Shift turns snapping off, so no marker is shown.
    EXPECT_FALSE(v.snap_marker);
    // Ruler off: no marker.
    v.ruler_mode = false;
    hover.shift = false;
    v.handle_canvas_input(hover);
    EXPECT_FALSE(v.snap_marker);
}

TEST(LayoutViewer, PanZoomAndFramingAViolation) {
    Recorder rec;
    LayoutViewer v(two_level_design(), rec.runner(), rec.sink());
    CanvasInput pan;
    pan.pan_dragging = true;
    pan.drag_delta = {10.0f, -5.0f};
    v.handle_canvas_input(pan);
    // No viewport was set here; the pan adds the drag delta to the offset, which moves from (400,
    // 300) to (410, 295).
    EXPECT_EQ(v.viewport.offset, (Pos2{410.0f, 295.0f}));
    CanvasInput scroll;
    scroll.hovered = true;
    scroll.pointer = Pos2{410.0f, 295.0f};
    scroll.scroll_y = 1000.0f;
    v.handle_canvas_input(scroll);
    // This scroll of 1000 leaves the zoom at 0.2.
    EXPECT_DOUBLE_EQ(v.viewport.zoom, 0.2);
    EXPECT_EQ(v.viewport.offset, (Pos2{410.0f, 295.0f}));  // the origin was under the pointer
    scroll.hovered = false;  // not over the canvas: no zoom
    v.handle_canvas_input(scroll);
    EXPECT_DOUBLE_EQ(v.viewport.zoom, 0.2);

    v.select_violation(0);  // a point violation at (1000, 2000)
    EXPECT_EQ(v.selected_violation, 0u);
    // Framing the point violation sets zoom 0.72 and places (1000, 2000) at the canvas centre
    // (400, 300).
    EXPECT_DOUBLE_EQ(v.viewport.zoom, 0.72);
    EXPECT_EQ(v.viewport.world_to_screen(1000, 2000), (Pos2{400.0f, 300.0f}));
    v.select_violation(7);  // out of range: ignored
    EXPECT_EQ(v.selected_violation, 0u);
}

TEST(PanelText, StructureAndResultTexts) {
    Technology tech = tech_with_m1();
    tech.set_name("demo");
    tech.set_drc_grid_dbu(5);
    // The default 1000 DBU per µm makes 1 DBU one nm; the set name follows "Technology:".
    EXPECT_EQ(technology_header(tech), "Technology: demo  (1 DBU = 1 nm)");
    // 5 DBU at 1000 DBU per µm is 0.0050 µm, printed with four decimals.
    EXPECT_EQ(drc_grid_text(tech), "drcGrid: 5 DBU  (0.0050 µm)");
    Technology unnamed;
    unnamed.set_dbu_per_um(0);
    // With zero DBU per µm the nm size is shown as "?", and with no name there is no colon.
    EXPECT_EQ(technology_header(unnamed), "Technology  (1 DBU = ? nm)");
    EXPECT_EQ(layer_id_text({7, 2}), "  7:2");
    EXPECT_EQ(layer_line(kM1, tech, 3), "Layer 31:0: M1 (3 shapes)");
    // A layer with no definition is named "L9:1".
    EXPECT_EQ(layer_line({9, 1}, tech, 0), "Layer 9:1: L9:1 (0 shapes)");
    EXPECT_EQ(aabb_debug_string({{0, 0}, {10, 20}}), "AABB { min: Vertex { x: 0, y: 0 }, max: Vertex { x: 10, y: 20 } }");
    EXPECT_EQ(shape_line(0, Rectangle({1, 2}, {3, 4})), "0: Rect [(1, 2) - (3, 4)]");
    EXPECT_EQ(shape_line(4, qel::geo::Polygon(std::vector<Vertex>{{0, 0}, {10, 0}, {0, 20}})),
              "4: Poly (3 verts) Bounds: AABB { min: Vertex { x: 0, y: 0 }, max: Vertex { x: 10, y: 20 } }");
    EXPECT_EQ(shape_line(2, qel::geo::Path({{0, 0}, {5, 0}}, 40, qel::geo::EndStyle::Round)),
              "2: Path (Width: 40, 2 verts)");

    const auto rule = DRCRule::min_spacing_inter("M1.M2.S", kM1, kM2, 100);
    const auto v = qel::rules::make_violation("c", 31, 0, kM2, rule, 42.26, 57.74, qel::rules::ViolationPoint{}, 100, "too close");
    // The measured 42.26 is printed with one decimal, and the undefined M2 is shown by its default
    // name L32:0.
    EXPECT_EQ(violation_row_text(v, tech), "M1.M2.S | M1 ↔ L32:0 | 42.3 vs 100 DBU | too close");
}

}  // namespace
