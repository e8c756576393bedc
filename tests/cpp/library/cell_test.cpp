/*
 * Checks the library's cell model: the debug text, equality and hashing of layer and cell ids; how
 * adding shapes and instances bumps a cell's version; when a layer counts as stale; how an
 * instance carries its child's cell boundary, transformed, into the parent; the warning for an
 * unknown child; copying; and that a layer's region is its shape list. Each test builds its own
 * Library and Cell, and a CollectWarnings object gathers the warnings emitted while it lives.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"
#include "library/library.hpp"
#include "util/warning_sink.hpp"

using namespace qel::library;
using qel::ids::CellId;
using qel::ids::LayerId;
using qel::geo::AABB;
using qel::geo::Orientation;
using qel::geo::Rectangle;
using qel::geo::Shape;
using qel::geo::Translate;
using qel::geo::Vertex;

namespace {

// Builds a Rectangle shape from two corners in integer coordinates.
Shape rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return Rectangle({x1, y1}, {x2, y2}); }

TEST(Ids, DebugTextEqualityAndHashing) {
    EXPECT_EQ((LayerId{1, 0}).debug_string(), "LayerId { layer: 1, datatype: 0 }");
    EXPECT_EQ((LayerId{65535, 7}).debug_string(), "LayerId { layer: 65535, datatype: 7 }");
    EXPECT_EQ(CellId::Detached().debug_string(), "Detached");
    EXPECT_EQ(CellId::Id(7).debug_string(), "Id(7)");
    EXPECT_EQ(CellId::Id(4294967295u).debug_string(), "Id(4294967295)");
    // A default-constructed CellId is the detached one.
    EXPECT_EQ(CellId{}.debug_string(), "Detached");

    EXPECT_NE((LayerId{1, 0}), (LayerId{0, 1}));
    EXPECT_NE(CellId::Id(0), CellId::Detached());
    // The repeated {1, 0} collapses, leaving three; {1, 0} and {0, 1} stay apart, so equality and
    // hashing depend on which field holds which number.
    std::unordered_set<LayerId> layers{{1, 0}, {1, 1}, {0, 1}, {1, 0}};
    EXPECT_EQ(layers.size(), 3u);
    // Id(0) and Detached each appear twice and three ids remain, so Id(0) is not taken for the
    // detached value.
    std::unordered_set<CellId> cells{CellId::Id(0), CellId::Detached(), CellId::Id(0), CellId::Id(1),
                                     CellId::Detached()};
    EXPECT_EQ(cells.size(), 3u);
}

TEST(Cell, NewCellAndVersionCounting) {
    Library lib("L");
    const CellId child = lib.create_cell("child");
    // A cell built directly, outside the library, starts detached at version 0.
    Cell c("A");
    EXPECT_EQ(c.version(), 0u);
    EXPECT_TRUE(c.id.is_detached());
    EXPECT_TRUE(c.layers().empty());
    EXPECT_TRUE(c.cell_boundary().shapes().empty());
    EXPECT_EQ(c.cell_boundary().aabb(), AABB::empty());

    c.add_shape_unchecked(1, 0, rect(0, 0, 10, 10));
    c.add_shape_unchecked(1, 1, rect(0, 0, 5, 5));
    c.add_instance(Instance{"i0", child, {}}, lib);
    // Each of the three additions counts once: two shapes and one instance give 3.
    EXPECT_EQ(c.version(), 3u);
    ASSERT_EQ(c.layers().size(), 2u);
    ASSERT_NE(c.layer({1, 0}), nullptr);
    ASSERT_NE(c.layer({1, 1}), nullptr);
    // Looking up a layer that was never added gives null and creates nothing.
    EXPECT_EQ(c.layer({2, 0}), nullptr);
    EXPECT_EQ(c.layer({1, 1})->layer_id(), (LayerId{1, 1}));

    // A second shape on an existing layer joins it, in order, and its boundary.
    c.add_shape_unchecked(LayerId{1, 0}, rect(20, 20, 30, 30));
    const Layer& l10 = *c.layer({1, 0});
    ASSERT_EQ(l10.shapes().size(), 2u);
    EXPECT_EQ(l10.shapes()[1].aabb(), (AABB{{20, 20}, {30, 30}}));
    // The layer's box is the union of its shapes: (0,0)-(10,10) and (20,20)-(30,30) give
    // (0,0)-(30,30).
    EXPECT_EQ(l10.boundary().aabb(), (AABB{{0, 0}, {30, 30}}));
    // Adding shapes sets neither build stamp; they stay empty until set from outside.
    EXPECT_FALSE(l10.built_rule_revision.has_value());
    EXPECT_FALSE(l10.built_cell_version.has_value());
    EXPECT_EQ(c.version(), 4u);

    // ensure_layer creates an empty entry without touching the version, and
    // leaves an existing one alone.
    c.ensure_layer({9, 9});
    c.ensure_layer({1, 0});
    EXPECT_EQ(c.version(), 4u);
    EXPECT_EQ(c.layers().size(), 3u);
    EXPECT_TRUE(c.layer({9, 9})->shapes().empty());
    EXPECT_EQ(c.layer({1, 0})->shapes().size(), 2u);
}

TEST(Cell, LayerStaleness) {
    Layer layer(1, 0);
    // With no stamps stored, even the pair (0, 0) counts as stale.
    EXPECT_FALSE(layer.is_up_to_date(0, 0));  // never built
    layer.built_rule_revision = 3;
    layer.built_cell_version = 5;
    EXPECT_TRUE(layer.is_up_to_date(3, 5));
    // Both stamps must match exactly; a different rule revision or cell version makes the layer
    // stale.
    EXPECT_FALSE(layer.is_up_to_date(4, 5));
    EXPECT_FALSE(layer.is_up_to_date(3, 6));
}

TEST(Cell, AddInstanceOfUnknownChildWarnsAndKeepsInstance) {
    Library lib("L");
    Cell c("A");
    const qel::util::CollectWarnings warnings;
    // Id(9) was never created in lib, so the warning names it by its debug text.
    c.add_instance(Instance{"x", CellId::Id(9), {1, 2, Orientation::R90}}, lib);
    EXPECT_EQ(warnings.lines(), (std::vector<std::string>{"Warning: Instance refers to unknown CellId Id(9)"}));
    ASSERT_EQ(c.instances().size(), 1u);
    EXPECT_EQ(c.instances()[0], (Instance{"x", CellId::Id(9), {1, 2, Orientation::R90}}));
    // The unknown child adds no boundary, yet the instance is kept and still counts toward the
    // version.
    EXPECT_TRUE(c.cell_boundary().shapes().empty());
    EXPECT_EQ(c.cell_boundary().aabb(), AABB::empty());
    EXPECT_EQ(c.version(), 1u);

    // A detached id is also reported as unknown.
    c.add_instance(Instance{"y", CellId::Detached(), {}}, lib);
    EXPECT_EQ(warnings.lines(), (std::vector<std::string>{"Warning: Instance refers to unknown CellId Id(9)",
                                                          "Warning: Instance refers to unknown CellId Detached"}));
}

TEST(Cell, AddInstancePlacesChildBoundary) {
    struct Case {
        Translate t;
        AABB expected;
    };
    // Child boundary (0,0)-(10,20).
    const Case cases[] = {
        {{100, 0, Orientation::R90}, {{80, 0}, {100, 10}}},
        {{0, 0, Orientation::R0}, {{0, 0}, {10, 20}}},
        {{5, 5, Orientation::MX}, {{5, -15}, {15, 5}}},
        {{0, 0, Orientation::MX270}, {{-20, -10}, {0, 0}}},
    };
    // Traced for R90 at (100,0): rotating (x,y) to (-y,x) turns the child box (0,0)-(10,20) into
    // (-20,0)-(0,10), and the shift gives (80,0)-(100,10). MX maps y to -y, giving (0,-20)-(10,0),
    // then (5,-15)-(15,5) after the shift by (5,5).
    for (const Case& tc : cases) {
        // A fresh library and parent for each case keep boundaries from piling up across cases.
        Library lib("L");
        const CellId child_id = lib.create_cell("child");
        lib.get_cell(child_id)->add_to_cell_boundary(rect(0, 0, 10, 20));
        Cell parent("P");
        const qel::util::CollectWarnings warnings;
        parent.add_instance(Instance{"i", child_id, tc.t}, lib);
        EXPECT_TRUE(warnings.lines().empty());
        ASSERT_EQ(parent.cell_boundary().shapes().size(), 1u);
        EXPECT_EQ(parent.cell_boundary().shapes()[0].aabb(), tc.expected);
        EXPECT_EQ(parent.cell_boundary().aabb(), tc.expected);
        EXPECT_TRUE(parent.cell_boundary().shapes()[0].is_rectangle());
        // The child's own shapes never enter the parent.
        EXPECT_TRUE(parent.layers().empty());
    }
}

TEST(Cell, AddInstanceOfChildWithEmptyBoundaryContributesNothing) {
    Library lib("L");
    const CellId child_id = lib.create_cell("child");
    // Layer shapes do not make a cell boundary; only add_to_cell_boundary does.
    lib.get_cell(child_id)->add_shape_unchecked(1, 0, rect(0, 0, 10, 10));  // shapes, but no cell_boundary
    Cell parent("P");
    parent.add_to_cell_boundary(rect(-5, -5, -1, -1));
    parent.add_instance(Instance{"i", child_id, {100, 0, Orientation::R0}}, lib);
    EXPECT_EQ(parent.cell_boundary().shapes().size(), 1u);
    // The parent keeps only its own shape; the child's empty boundary adds neither a shape nor box
    // growth.
    EXPECT_EQ(parent.cell_boundary().aabb(), (AABB{{-5, -5}, {-1, -1}}));
}

TEST(Cell, SelfInstanceReadsBoundaryBeforeGrowingIt) {
    Library lib("L");
    const CellId id = lib.create_cell("A");
    Cell& a = *lib.get_cell(id);
    a.add_to_cell_boundary(rect(0, 0, 10, 10));
    // The placed copy is of the one-shape boundary: (0,0)-(10,10) shifted by 100 adds
    // (100,0)-(110,10), so two shapes and a box of (0,0)-(110,10).
    a.add_instance(Instance{"self", id, {100, 0, Orientation::R0}}, lib);
    ASSERT_EQ(a.cell_boundary().shapes().size(), 2u);
    EXPECT_EQ(a.cell_boundary().aabb(), (AABB{{0, 0}, {110, 10}}));
}

TEST(Cell, CopyCopiesEverything) {
    Library lib("L");
    const CellId child = lib.create_cell("child");
    lib.get_cell(child)->add_to_cell_boundary(rect(0, 0, 1, 1));
    Cell c("A");
    c.id = CellId::Id(4);
    c.add_parent(CellId::Id(2));
    c.add_shape_unchecked(1, 0, rect(0, 0, 10, 10));
    c.add_instance(Instance{"i", child, {}}, lib);
    c.layer({1, 0})->built_rule_revision = 7;
    // A build stamp and a forbidden interaction are set here so the copy can be checked for them.
    c.layer({1, 0})->interactions[LayerId{2, 0}].merge_forbidden(std::vector<Shape>{rect(1, 1, 2, 2)});

    const Cell d = c;
    EXPECT_EQ(d.name, "A");
    EXPECT_EQ(d.id, CellId::Id(4));
    EXPECT_EQ(d.parents(), c.parents());
    // Version 2 comes from the shape and the instance; add_parent and setting the stamp did not
    // raise it.
    EXPECT_EQ(d.version(), 2u);
    EXPECT_EQ(d.instances(), c.instances());
    EXPECT_EQ(d.cell_boundary().shapes().size(), 1u);
    const Layer& l = *d.layer({1, 0});
    EXPECT_EQ(l.shapes().size(), 1u);
    EXPECT_EQ(l.built_rule_revision, 7u);
    EXPECT_EQ(l.interactions.at(LayerId{2, 0}).forbidden().shapes().size(), 1u);
    // Only the forbidden side was merged, so the required side of the copied interaction stays
    // empty.
    EXPECT_TRUE(l.interactions.at(LayerId{2, 0}).required().shapes().empty());
}

// A layer's region holds its shapes once, in insertion order; it answers
// queries as the union of the shapes, and a compacted copy gives the
// merged outline.
TEST(Cell, LayerRegionIsTheShapeListAndStaysAsPushed) {
    Cell c("A");
    c.add_shape_unchecked(1, 0, rect(0, 0, 10, 10));
    c.add_shape_unchecked(1, 0, rect(10, 0, 20, 10));
    c.add_shape_unchecked(2, 0, rect(0, 0, 10, 10));
    c.add_shape_unchecked(2, 0, rect(50, 50, 60, 60));
    c.add_to_cell_boundary(rect(0, 0, 5, 5));
    c.add_to_cell_boundary(rect(5, 0, 9, 5));
    const Layer& l1 = *c.layer({1, 0});
    // Same address: shapes() is the boundary's own list, not a copy.
    EXPECT_EQ(&l1.shapes(), &l1.boundary().shapes());  // stored once
    ASSERT_EQ(l1.shapes().size(), 2u);
    EXPECT_EQ(l1.shapes()[1].aabb(), (AABB{{10, 0}, {20, 10}}));
    EXPECT_EQ(l1.boundary().aabb(), (AABB{{0, 0}, {20, 10}}));
    // The probe straddles the joint at x = 10, touching both shapes.
    EXPECT_TRUE(l1.boundary().intersects(rect(9, 4, 11, 6)));
    // (20,20)-(40,40) lies inside the layer's box (0,0)-(60,60) yet touches neither shape, so the
    // query tests shapes, not the box.
    EXPECT_FALSE(c.layer({2, 0})->boundary().intersects(rect(20, 20, 40, 40)));
    qel::geo::Boundary outline = l1.boundary();
    // Compacting merges the two abutting rectangles into one outline.
    outline.compact();
    EXPECT_EQ(outline.shapes().size(), 1u);
    EXPECT_EQ(l1.shapes().size(), 2u);  // the copy was compacted, not the layer
    // The cell boundary likewise keeps its two abutting shapes unmerged.
    EXPECT_EQ(c.cell_boundary().shapes().size(), 2u);
}

}  // namespace
