/*
 * Tests Library identifiers, flattening, copying cells between libraries and reachability queries.
 * geometry reduces a cell to a sorted list of Placed tuples, so two cells compare equal when
 * geometry sees the same shapes on the same layers, whatever their insertion or map order. R
 * builds the tuple for a plain rectangle. Flattening results are checked three ways: against
 * hand-traced coordinates, against transforms applied one after another, and against
 * reference_flatten, a recursive walk that skips any instance whose cell is already on the current
 * path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "library/library.hpp"
#include "util/warning_sink.hpp"

using namespace qel::library;
using qel::ids::CellId;
using qel::ids::LayerId;
using qel::geo::AABB;
using qel::geo::EndStyle;
using qel::geo::Orientation;
using qel::geo::Path;
using qel::geo::Polygon;
using qel::geo::Rectangle;
using qel::geo::Shape;
using qel::geo::Translate;
using qel::geo::Vertex;

namespace {

// Builds a rectangle Shape from corner (x1, y1) to corner (x2, y2); callers pass the smaller
// coordinates first.
Shape rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { return Rectangle({x1, y1}, {x2, y2}); }

// A cell's geometry as a sorted list, independent of layer-map order:
// (layer, datatype, kind, box, vertices).
using Placed = std::tuple<uint16_t, uint16_t, int, int32_t, int32_t, int32_t, int32_t, std::vector<std::pair<int32_t, int32_t>>>;

// Records, for every shape of c, its layer, datatype, a kind code (1 polygon, 2 path, 0 anything
// else), its bounding box and any vertices. Sorting at the end makes the result independent of
// layer iteration order and shape insertion order.
std::vector<Placed> geometry(const Cell& c) {
    std::vector<Placed> out;
    for (const auto& [id, layer] : c.layers()) {
        for (const Shape& s : layer.shapes()) {
            std::vector<std::pair<int32_t, int32_t>> vs;
            int kind = 0;
            if (const Polygon* p = s.polygon()) {
                kind = 1;
                for (Vertex v : p->vertices()) vs.emplace_back(v.x, v.y);
            } else if (const Path* p = s.path()) {
                kind = 2;
                for (Vertex v : p->vertices()) vs.emplace_back(v.x, v.y);
                // A path also contributes its width and end style as one extra pair, so two paths
                // over the same points but of different width or style compare unequal.
                vs.emplace_back(p->width(), static_cast<int32_t>(p->end_style()));
            }
            const AABB b = s.aabb();
            out.emplace_back(id.layer, id.datatype, kind, b.min.x, b.min.y, b.max.x, b.max.y, std::move(vs));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Expected tuple for a rectangle on datatype 0: kind 0 and no vertex list, matching what geometry
// records for a shape that is neither polygon nor path.
Placed R(uint16_t layer, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {layer, 0, 0, x1, y1, x2, y2, {}};
}

// ---------------------------------------------------------------- identifiers

TEST(LibraryIds, CreateAndAddCellRules) {
    // One library call in a scenario. Create calls create_cell; the other two call add_cell with a
    // fresh Cell, which AddWithId first stamps with Id(id). expected is the identifier the call
    // must return.
    struct Op {
        enum Kind { Create, AddDetached, AddWithId } kind;
        std::string name;
        uint32_t id = 0;        // for AddWithId
        uint32_t expected = 0;  // returned Id(n)
    };
    // A scenario: its operations in order, then the counter, name lookups and cell count expected
    // after all of them.
    struct Case {
        const char* what;
        std::vector<Op> ops;
        uint64_t next_id_after;
        std::vector<std::pair<std::string, uint32_t>> names;  // name -> Id(n)
        size_t cells;
    };
    // In the low-id case A to D take 0 to 3. D2 carrying Id(3) replaces D's cell without moving
    // the counter from 4, so E gets 4, both D and D2 resolve to Id(3), and five cells remain.
    const Case cases[] = {
        {"fresh library counts from zero",
         {{Op::Create, "A", 0, 0}, {Op::Create, "B", 0, 1}},
         2, {{"A", 0}, {"B", 1}}, 2},
        {"same name twice: both stored, name points at the later",
         {{Op::Create, "A", 0, 0}, {Op::Create, "A", 0, 1}},
         2, {{"A", 1}}, 2},
        {"detached cell takes the next identifier",
         {{Op::Create, "A", 0, 0}, {Op::AddDetached, "B", 0, 1}, {Op::Create, "C", 0, 2}},
         3, {{"A", 0}, {"B", 1}, {"C", 2}}, 3},
        {"cell carrying Id(10) raises the counter past it",
         {{Op::Create, "A", 0, 0}, {Op::Create, "B", 0, 1}, {Op::AddWithId, "X", 10, 10}, {Op::Create, "C", 0, 11}},
         12, {{"A", 0}, {"B", 1}, {"X", 10}, {"C", 11}}, 4},
        {"cell carrying a low id leaves the counter alone and replaces",
         {{Op::Create, "A", 0, 0}, {Op::Create, "B", 0, 1}, {Op::Create, "C", 0, 2}, {Op::Create, "D", 0, 3},
          {Op::AddWithId, "D2", 3, 3}, {Op::Create, "E", 0, 4}},
         5, {{"D", 3}, {"D2", 3}, {"E", 4}}, 5},
        {"an id equal to the counter moves it by one",
         {{Op::AddWithId, "X", 0, 0}, {Op::Create, "A", 0, 1}},
         2, {{"X", 0}, {"A", 1}}, 2},
    };
    // Each case starts from a fresh library so counters and names from earlier cases cannot leak
    // in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library lib("L");
        for (const Op& op : c.ops) {
            CellId got;
            if (op.kind == Op::Create) {
                got = lib.create_cell(op.name);
            } else {
                // A newly constructed Cell is Detached until given an identifier, so AddDetached
                // exercises add_cell's own numbering.
                Cell cell(op.name);
                if (op.kind == Op::AddWithId) cell.id = CellId::Id(op.id);
                got = lib.add_cell(std::move(cell));
            }
            EXPECT_EQ(got, CellId::Id(op.expected)) << op.name;
            ASSERT_NE(lib.get_cell(got), nullptr);
            EXPECT_EQ(lib.get_cell(got)->name, op.name);
            // create_cell leaves the stored cell's own id Detached; add_cell
            // records the identifier in it.
            EXPECT_EQ(lib.get_cell(got)->id, op.kind == Op::Create ? CellId::Detached() : got) << op.name;
        }
        // next_id reports the counter as a 64-bit value, which lets the wrap test below see it
        // pass 2^32.
        EXPECT_EQ(lib.next_id(), c.next_id_after);
        for (const auto& [name, n] : c.names) EXPECT_EQ(lib.get_id_by_name(name), CellId::Id(n)) << name;
        EXPECT_EQ(lib.cells().size(), c.cells);
    }
}

// Lookups that miss return nullopt or nullptr, and name matching is exact, with no case folding or
// trimming.
TEST(LibraryIds, LookupsByNameAndId) {
    Library lib("L");
    lib.create_cell("A");
    EXPECT_EQ(lib.get_id_by_name("C"), std::nullopt);
    EXPECT_EQ(lib.get_id_by_name("a"), std::nullopt);  // case-sensitive
    EXPECT_EQ(lib.get_id_by_name("A "), std::nullopt);  // whole name
    EXPECT_EQ(lib.get_cell(CellId::Id(5)), nullptr);
    EXPECT_EQ(lib.get_cell(CellId::Detached()), nullptr);
    EXPECT_EQ(lib.get_cell_by_name("nope"), nullptr);
    ASSERT_NE(lib.get_cell_by_name("A"), nullptr);
    EXPECT_EQ(lib.get_cell_by_name("A")->name, "A");
}

TEST(LibraryIds, StoringACopyReplacesUnderItsIdentifier) {
    Library lib("L");
    lib.create_cell("A");
    Cell a("A");
    a.add_shape_unchecked(1, 0, rect(0, 0, 1, 1));
    const CellId stored = lib.add_cell(a);  // Detached -> Id(1)
    EXPECT_EQ(stored, CellId::Id(1));

    // A copy of a stored cell carries the identifier it was stored under, so adding it back
    // replaces that cell instead of creating a third.
    Cell copy = *lib.get_cell(stored);
    EXPECT_EQ(copy.id, stored);
    copy.add_shape_unchecked(1, 0, rect(5, 5, 6, 6));
    EXPECT_EQ(lib.add_cell(copy), stored);
    EXPECT_EQ(lib.cells().size(), 2u);
    // The replacement holds the original square plus the one added to the copy.
    EXPECT_EQ(lib.get_cell(stored)->layer({1, 0})->shapes().size(), 2u);

    // Into another library: stored under the identifier it carries.
    Library other("O");
    other.create_cell("Z");
    other.create_cell("Y");
    // other already holds Z at Id(0) and Y at Id(1); the incoming cell carries Id(1) and so
    // overwrites Y's cell.
    EXPECT_EQ(other.add_cell(*lib.get_cell(stored)), CellId::Id(1));
    EXPECT_EQ(other.get_cell(CellId::Id(1))->name, "A");
    EXPECT_EQ(other.get_id_by_name("Y"), CellId::Id(1));  // name still points there, cell replaced
    // Id(1) is below the counter value 2, so storing it leaves the counter unchanged.
    EXPECT_EQ(other.next_id(), 2u);
}

TEST(LibraryIds, IdentifiersWrapAt32Bits) {
    Library lib("L");
    Cell big("big");
    // Largest 32-bit identifier; storing it raises the 64-bit counter to 2^32.
    big.id = CellId::Id(4294967295u);
    EXPECT_EQ(lib.add_cell(std::move(big)), CellId::Id(4294967295u));
    EXPECT_EQ(lib.next_id(), 4294967296u);
    // For counter value 2^32 the identifier handed out is Id(0), while the counter itself keeps
    // growing past 32 bits.
    EXPECT_EQ(lib.create_cell("wrapped"), CellId::Id(0));
    EXPECT_EQ(lib.next_id(), 4294967297u);
}

TEST(LibraryIds, CopyKeepsCounterAndCells) {
    Library lib("L");
    lib.create_cell("A");
    lib.create_cell("B");
    // Copy construction duplicates the counter as well as the cells, so the copy numbers on from
    // 2.
    Library copy = lib;
    EXPECT_EQ(copy.next_id(), 2u);
    EXPECT_EQ(copy.create_cell("C"), CellId::Id(2));
    EXPECT_EQ(lib.next_id(), 2u);  // the original is independent
    EXPECT_EQ(lib.cells().size(), 2u);
    // Move construction and, below, copy assignment both carry the counter and name table along
    // with the cells.
    Library moved = std::move(copy);
    EXPECT_EQ(moved.next_id(), 3u);
    EXPECT_EQ(moved.cells().size(), 3u);
    lib = moved;
    EXPECT_EQ(lib.next_id(), 3u);
    EXPECT_EQ(lib.get_id_by_name("C"), CellId::Id(2));
}

// ----------------------------------------------------------------- flattening

TEST(Flatten, TwoInstancesOfAChild) {
    Library lib("L");
    const CellId child = lib.create_cell("child");
    lib.get_cell(child)->add_shape_unchecked(1, 0, rect(0, 0, 10, 10));
    const CellId top = lib.create_cell("top");
    Cell& t = *lib.get_cell(top);
    t.add_shape_unchecked(2, 0, rect(-1, -1, 1, 1));
    t.add_instance(Instance{"a", child, {100, 0, Orientation::R0}}, lib);
    // R90 turns the child's (0, 0)-(10, 10) into (-10, 0)-(0, 10), which the offset moves to (-10,
    // 100)-(0, 110). Instance a only shifts the square, to (100, 0)-(110, 10).
    t.add_instance(Instance{"b", child, {0, 100, Orientation::R90}}, lib);

    const std::optional<Cell> flat = lib.flatten(top);
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(flat->name, "top");
    EXPECT_TRUE(flat->id.is_detached());
    EXPECT_TRUE(flat->instances().empty());
    EXPECT_TRUE(flat->cell_boundary().shapes().empty());
    EXPECT_EQ(flat->version(), 3u);  // one per inserted shape
    EXPECT_EQ(geometry(*flat), (std::vector<Placed>{R(1, -10, 100, 0, 110), R(1, 100, 0, 110, 10), R(2, -1, -1, 1, 1)}));
    // The flattened layer's boundary box is rebuilt from the inserted shapes: the union of both
    // placed squares.
    EXPECT_EQ(flat->layer({1, 0})->boundary().aabb(), (AABB{{-10, 0}, {110, 110}}));
}

TEST(Flatten, TwoLevelsComposeTransforms) {
    Library lib("L");
    const CellId leaf = lib.create_cell("leaf");
    lib.get_cell(leaf)->add_shape_unchecked(1, 0, rect(0, 0, 0, 0));
    const CellId mid = lib.create_cell("mid");
    lib.get_cell(mid)->add_instance(Instance{"m", leaf, {5, 0, Orientation::R0}}, lib);
    const CellId top = lib.create_cell("top");
    lib.get_cell(top)->add_instance(Instance{"t", mid, {10, 0, Orientation::R90}}, lib);
    // The point (0, 0) moves to (5, 0) in mid. Top's R90 turns that into (0, 5), and adding (10,
    // 0) gives (10, 5).
    EXPECT_EQ(geometry(*lib.flatten(top)), (std::vector<Placed>{R(1, 10, 5, 10, 5)}));
}

TEST(Flatten, ThreeLevelsAllOrientationsAllShapeKinds) {
    // leaf holds a rectangle, an L-shaped polygon and a path; every
    // combination of orientations at the two instance levels must land each
    // point exactly where applying the transforms one after another puts it.
    const std::vector<Vertex> l_shape = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
    const std::vector<Vertex> path_pts = {{0, 0}, {30, 0}, {30, 40}};
    // All 64 pairs of the 8 orientations are tried, with a fresh library per pair.
    for (Orientation o1 : qel::geo::kAllOrientations) {
        for (Orientation o2 : qel::geo::kAllOrientations) {
            Library lib("L");
            const CellId leaf = lib.create_cell("leaf");
            Cell& lc = *lib.get_cell(leaf);
            lc.add_shape_unchecked(1, 0, rect(1, 2, 5, 9));
            lc.add_shape_unchecked(2, 0, Polygon(l_shape));
            lc.add_shape_unchecked(3, 7, Path(path_pts, 4, EndStyle::Square));
            const CellId mid = lib.create_cell("mid");
            const Translate t2{-7, 13, o2};
            lib.get_cell(mid)->add_instance(Instance{"m", leaf, t2}, lib);
            const CellId top = lib.create_cell("top");
            const Translate t1{100, -50, o1};
            lib.get_cell(top)->add_instance(Instance{"t", mid, t1}, lib);

            // Applies the inner instance's transform t2 first, then the outer t1; flatten must
            // reproduce this composition.
            const auto map = [&](Vertex v) { return t1.apply(t2.apply(v)); };
            Cell expected("x");
            {
                // Corners are mapped, then re-sorted with min and max, since rotations and mirrors
                // can swap which corner is lowest.
                const Vertex a = map({1, 2}), b = map({5, 9});
                expected.add_shape_unchecked(1, 0, rect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                                        std::max(a.y, b.y)));
                std::vector<Vertex> pv, qv;
                for (Vertex v : l_shape) pv.push_back(map(v));
                // Polygon and path keep their vertex order; the path keeps width 4 and Square
                // ends, and only its points move.
                for (Vertex v : path_pts) qv.push_back(map(v));
                expected.add_shape_unchecked(2, 0, Polygon(pv));
                expected.add_shape_unchecked(3, 7, Path(qv, 4, EndStyle::Square));
            }
            const std::optional<Cell> flat = lib.flatten(top);
            ASSERT_TRUE(flat.has_value());
            EXPECT_EQ(geometry(*flat), geometry(expected))
                << qel::geo::orientation_name(o1) << " / " << qel::geo::orientation_name(o2);
            // shapes()[0] is the only shape on layer (2, 0).
            const Polygon* poly = flat->layer({2, 0})->shapes()[0].polygon();
            ASSERT_NE(poly, nullptr);
            // The L stays non-convex under every orientation, and its six vertices give 6 - 2 = 4
            // triangle pieces.
            EXPECT_FALSE(poly->is_convex());
            EXPECT_EQ(poly->pieces().size(), 4u);  // rebuilt, so its triangles are placed too
        }
    }
}

TEST(Flatten, MissingCellsAndInstances) {
    Library lib("L");
    // Flattening a missing or Detached identifier yields nullopt rather than an empty cell.
    EXPECT_FALSE(lib.flatten(CellId::Id(0)).has_value());
    EXPECT_FALSE(lib.flatten(CellId::Detached()).has_value());
    const CellId top = lib.create_cell("top");
    // Captures the warning lines emitted during this test, so they can be counted.
    const qel::util::CollectWarnings warnings;
    // Adding an instance of the unknown Id(42) warns once at add time.
    lib.get_cell(top)->add_instance(Instance{"ghost", CellId::Id(42), {}}, lib);
    ASSERT_EQ(warnings.lines().size(), 1u);
    lib.get_cell(top)->add_shape_unchecked(1, 0, rect(0, 0, 1, 1));
    const std::optional<Cell> flat = lib.flatten(top);
    EXPECT_EQ(warnings.lines().size(), 1u);  // silently skipped
    ASSERT_TRUE(flat.has_value());
    // Only top's own square remains; the ghost instance contributes nothing.
    EXPECT_EQ(geometry(*flat), (std::vector<Placed>{R(1, 0, 0, 1, 1)}));
}

TEST(Flatten, IntoExistingTargetWithOffset) {
    Library lib("L");
    const CellId a = lib.create_cell("A");
    lib.get_cell(a)->add_shape_unchecked(1, 0, rect(0, 0, 10, 10));
    Cell target("T");
    target.add_shape_unchecked(1, 0, rect(-3, -3, -2, -2));
    // R180 negates both coordinates, so (0, 0)-(10, 10) becomes (-10, -10)-(0, 0), and the offset
    // gives (-10, 40)-(0, 50).
    lib.flatten_into(a, {0, 50, Orientation::R180}, target);
    EXPECT_EQ(geometry(target), (std::vector<Placed>{R(1, -10, 40, 0, 50), R(1, -3, -3, -2, -2)}));
    // Version was 1 after the target's own shape and rises by one for the shape brought in from A.
    EXPECT_EQ(target.version(), 2u);
    EXPECT_EQ(target.name, "T");
}

TEST(Flatten, SharedChildIsNotACycle) {
    // A diamond: top -> left -> leaf and top -> right -> leaf. The leaf is
    // reached twice on different paths and flattened twice.
    Library lib("L");
    const CellId leaf = lib.create_cell("leaf");
    lib.get_cell(leaf)->add_shape_unchecked(1, 0, rect(0, 0, 1, 1));
    const CellId left = lib.create_cell("left");
    lib.get_cell(left)->add_instance(Instance{"l", leaf, {0, 0, Orientation::R0}}, lib);
    lib.get_cell(left)->add_instance(Instance{"l2", leaf, {0, 10, Orientation::R0}}, lib);
    const CellId right = lib.create_cell("right");
    lib.get_cell(right)->add_instance(Instance{"r", leaf, {10, 0, Orientation::R0}}, lib);
    const CellId top = lib.create_cell("top");
    lib.get_cell(top)->add_instance(Instance{"a", left, {}}, lib);
    lib.get_cell(top)->add_instance(Instance{"b", right, {}}, lib);
    lib.get_cell(top)->add_instance(Instance{"c", left, {100, 0, Orientation::R0}}, lib);
    // left at the origin gives (0, 0) and (0, 10), right gives (10, 0), and the second left at
    // (100, 0) repeats left's two squares shifted by 100.
    EXPECT_EQ(geometry(*lib.flatten(top)),
              (std::vector<Placed>{R(1, 0, 0, 1, 1), R(1, 0, 10, 1, 11), R(1, 10, 0, 11, 1), R(1, 100, 0, 101, 1),
                                   R(1, 100, 10, 101, 11)}));
}

TEST(Flatten, CyclesEndAndSkipOnlyTheClosingInstance) {
    struct Case {
        const char* what;
        // edges: (from, to, dx) between cells 0..n-1; each cell i holds rect
        // (i, i)-(i+1, i+1) on layer 1.
        int cells;
        std::vector<std::tuple<int, int, int32_t>> edges;
        int top;
        std::vector<Placed> expected;
    };
    // From cell 0 in the three-cell case, cell 1 lands at dx 10 and its self-instance is skipped.
    // Cell 2 lands at 10 + 30 = 40, giving (42, 2)-(43, 3), and 2's instance of 0 closes the cycle
    // and is skipped. In the two-cell case from A, cell 1 lands at (101, 1)-(102, 2) and its
    // instance back to 0 adds nothing.
    const Case cases[] = {
        {"self-instance", 1, {{0, 0, 100}}, 0, {R(1, 0, 0, 1, 1)}},
        {"two-cell cycle from A", 2, {{0, 1, 100}, {1, 0, 1000}}, 0, {R(1, 0, 0, 1, 1), R(1, 101, 1, 102, 2)}},
        {"two-cell cycle from B", 2, {{0, 1, 100}, {1, 0, 1000}}, 1, {R(1, 1, 1, 2, 2), R(1, 1000, 0, 1001, 1)}},
        {"three-cell cycle with a self loop in the middle",
         3, {{0, 1, 10}, {1, 1, 20}, {1, 2, 30}, {2, 0, 40}}, 0,
         {R(1, 0, 0, 1, 1), R(1, 11, 1, 12, 2), R(1, 42, 2, 43, 3)}},
        {"cycle below an acyclic top", 3, {{0, 1, 10}, {1, 2, 10}, {2, 1, 10}}, 0,
         {R(1, 0, 0, 1, 1), R(1, 11, 1, 12, 2), R(1, 22, 2, 23, 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library lib("L");
        std::vector<CellId> ids;
        // Cell i holds the square (i, i)-(i+1, i+1), so each flattened square shows which cell it
        // came from, and its x shift shows the path that led there.
        for (int i = 0; i < c.cells; ++i) {
            ids.push_back(lib.create_cell("c" + std::to_string(i)));
            lib.get_cell(ids.back())->add_shape_unchecked(1, 0, rect(i, i, i + 1, i + 1));
        }
        for (const auto& [from, to, dx] : c.edges) {
            // Every instance is R0 with a pure x offset, so shifts simply add along a path.
            lib.get_cell(ids[from])->add_instance(Instance{"i", ids[to], {dx, 0, Orientation::R0}}, lib);
        }
        const std::optional<Cell> flat = lib.flatten(ids[c.top]);
        ASSERT_TRUE(flat.has_value());
        EXPECT_EQ(geometry(*flat), c.expected);
    }
}

TEST(Flatten, DeepHierarchyNeedsNoNativeRecursion) {
    // A chain far deeper than a recursive walk's call stack would survive.
    constexpr int kDepth = 300000;
    Library lib("L");
    std::vector<CellId> ids(kDepth);
    // Built from the bottom up so each instance's child already exists when add_instance checks
    // it, avoiding a warning per level.
    for (int i = kDepth - 1; i >= 0; --i) {
        ids[i] = lib.create_cell("c" + std::to_string(i));
        if (i == kDepth - 1) {
            lib.get_cell(ids[i])->add_shape_unchecked(1, 0, rect(0, 0, 1, 1));
        } else {
            lib.get_cell(ids[i])->add_instance(Instance{"i", ids[i + 1], {1, 0, Orientation::R0}}, lib);
        }
    }
    const std::optional<Cell> flat = lib.flatten(ids[0]);
    ASSERT_TRUE(flat.has_value());
    // 299999 shifts of 1 place the bottom square at (299999, 0)-(300000, 1).
    EXPECT_EQ(geometry(*flat), (std::vector<Placed>{R(1, kDepth - 1, 0, kDepth, 1)}));

    Library copy_target("C");
    // copy_cell_from also has to handle the full depth, bringing over every one of the 300000
    // cells.
    const CellId copied = copy_target.copy_cell_from(lib, ids[0]);
    EXPECT_EQ(copy_target.cells().size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(geometry(*copy_target.flatten(copied)), geometry(*flat));
}

TEST(Flatten, TargetMayBeACellOfTheSameLibrary) {
    Library lib("L");
    const CellId child = lib.create_cell("child");
    lib.get_cell(child)->add_shape_unchecked(1, 0, rect(0, 0, 1, 1));
    const CellId a = lib.create_cell("A");
    lib.get_cell(a)->add_shape_unchecked(1, 0, rect(5, 5, 6, 6));
    lib.get_cell(a)->add_instance(Instance{"c", child, {10, 0, Orientation::R0}}, lib);
    lib.get_cell(a)->add_instance(Instance{"self", a, {100, 0, Orientation::R0}}, lib);
    // Flattening A into itself reads A as it was when the call began.
    lib.flatten_into(a, {0, 1000, Orientation::R0}, *lib.get_cell(a));
    // A keeps (5, 5)-(6, 6) and gains it shifted to (5, 1005)-(6, 1006), plus the child at (10,
    // 1000)-(11, 1001). The self-instance closes a cycle and adds nothing.
    EXPECT_EQ(geometry(*lib.get_cell(a)),
              (std::vector<Placed>{R(1, 5, 5, 6, 6), R(1, 5, 1005, 6, 1006), R(1, 10, 1000, 11, 1001)}));
    // Flattening into a cell that the walk reaches as a child.
    lib.flatten_into(a, {}, *lib.get_cell(child));
    // Child gains four squares: A's three and, through A's instance of it, its own original one,
    // on top of the one it had.
    EXPECT_EQ(lib.get_cell(child)->layer({1, 0})->shapes().size(), 1u + 4u);
}

// --------------------------------------------------------------- copying cells

struct CopyFixture {
    Library src{"src"};
    CellId leaf, mid, top;
    // leaf carries a shape and an explicit keep-out boundary. mid places leaf twice, rotated and
    // mirrored, and top places mid and leaf, so leaf is reached by two routes.
    CopyFixture() {
        leaf = src.create_cell("leaf");
        src.get_cell(leaf)->add_shape_unchecked(1, 0, rect(0, 0, 10, 10));
        src.get_cell(leaf)->add_to_cell_boundary(rect(-1, -1, 11, 11));
        mid = src.create_cell("mid");
        src.get_cell(mid)->add_shape_unchecked(2, 0, rect(0, 0, 3, 3));
        src.get_cell(mid)->add_instance(Instance{"m0", leaf, {20, 0, Orientation::R90}}, src);
        src.get_cell(mid)->add_instance(Instance{"m1", leaf, {40, 0, Orientation::MX}}, src);
        top = src.create_cell("top");
        src.get_cell(top)->add_instance(Instance{"t0", mid, {0, 100, Orientation::R0}}, src);
        src.get_cell(top)->add_instance(Instance{"t1", leaf, {0, 0, Orientation::R0}}, src);
    }
};

TEST(CopyCellFrom, CopiesHierarchyChildrenFirst) {
    CopyFixture f;
    Library dst("dst");
    // Occupies Id(0), so copied cells must take new identifiers rather than their source ones
    // (leaf 0, mid 1, top 2 in src).
    dst.create_cell("other");  // Id(0)
    const CellId copied = dst.copy_cell_from(f.src, f.top);
    // Children are stored before their parents: leaf, mid, top.
    EXPECT_EQ(dst.get_id_by_name("leaf"), CellId::Id(1));
    EXPECT_EQ(dst.get_id_by_name("mid"), CellId::Id(2));
    EXPECT_EQ(copied, CellId::Id(3));
    EXPECT_EQ(dst.get_id_by_name("top"), copied);
    EXPECT_EQ(dst.cells().size(), 4u);

    const Cell& top = *dst.get_cell(copied);
    EXPECT_EQ(top.id, copied);
    ASSERT_EQ(top.instances().size(), 2u);
    // Instance targets are rewritten to destination identifiers, so mid's Id(1) in the source
    // becomes Id(2) here.
    EXPECT_EQ(top.instances()[0], (Instance{"t0", CellId::Id(2), {0, 100, Orientation::R0}}));
    EXPECT_EQ(top.instances()[1], (Instance{"t1", CellId::Id(1), {0, 0, Orientation::R0}}));
    // Two instances and no shapes, so version 2.
    EXPECT_EQ(top.version(), 2u);
    const Cell& mid = *dst.get_cell(CellId::Id(2));
    ASSERT_EQ(mid.instances().size(), 2u);
    EXPECT_EQ(mid.instances()[1], (Instance{"m1", CellId::Id(1), {40, 0, Orientation::MX}}));
    EXPECT_EQ(mid.version(), 3u);  // one shape, two instances
    // Only shapes and instances are copied: the leaf's own keep-out boundary
    // (built from its layers by the cache rebuild) is not, so nothing
    // propagates up here.
    EXPECT_TRUE(dst.get_cell(CellId::Id(1))->cell_boundary().shapes().empty());
    EXPECT_TRUE(top.cell_boundary().shapes().empty());
    EXPECT_TRUE(dst.get_cell(CellId::Id(1))->parents().empty());
    // Same geometry after flattening, in both libraries.
    EXPECT_EQ(geometry(*dst.flatten(copied)), geometry(*f.src.flatten(f.top)));
}

TEST(CopyCellFrom, MatchesByNameAndCopiesOnce) {
    CopyFixture f;
    Library dst("dst");
    const CellId first = dst.copy_cell_from(f.src, f.top);
    const size_t cells = dst.cells().size();
    const uint64_t next = dst.next_id();
    // A second copy finds every cell by name and adds nothing, so the cell count and counter stay
    // put.
    EXPECT_EQ(dst.copy_cell_from(f.src, f.top), first);
    EXPECT_EQ(dst.copy_cell_from(f.src, f.leaf), dst.get_id_by_name("leaf"));
    EXPECT_EQ(dst.cells().size(), cells);
    EXPECT_EQ(dst.next_id(), next);

    // A cell of the same name already here is used as is, even if its
    // contents differ.
    Library pre("pre");
    const CellId mine = pre.create_cell("leaf");
    pre.get_cell(mine)->add_to_cell_boundary(rect(-1, -1, 11, 11));
    const CellId top = pre.copy_cell_from(f.src, f.top);
    // The reused leaf receives nothing from the source leaf's shape: it still has no layers.
    EXPECT_EQ(pre.get_cell(mine)->layers().size(), 0u);
    // top's second instance, t1, now points at the pre-existing leaf.
    EXPECT_EQ(pre.get_cell(top)->instances()[1].cell_id, mine);
    EXPECT_EQ(pre.cells().size(), 3u);
    // The matched cell's boundary is placed into the copies through their
    // instances: mid gets it at (20, 0, R90) and (40, 0, MX), top gets mid's
    // at (0, 100) and the leaf's at the origin.
    EXPECT_EQ(pre.get_cell_by_name("mid")->cell_boundary().aabb(), (AABB{{9, -11}, {51, 11}}));
    EXPECT_EQ(pre.get_cell(top)->cell_boundary().aabb(), (AABB{{-1, -1}, {51, 111}}));
}

TEST(CopyCellFrom, MissingSourcesKeepTheirIdentifier) {
    CopyFixture f;
    Library dst("dst");
    // A source identifier with no cell is returned unchanged, and nothing is stored.
    EXPECT_EQ(dst.copy_cell_from(f.src, CellId::Id(77)), CellId::Id(77));
    EXPECT_TRUE(dst.cells().empty());

    // An instance whose child is missing in the source keeps its identifier;
    // adding it here warns unless this library has a cell under it.
    const qel::util::CollectWarnings warnings;
    // The ghost instance warns once when added in the source. Copying the leaf re-adds it in dst,
    // which has no Id(9) either, so the same warning appears a second time.
    f.src.get_cell(f.leaf)->add_instance(Instance{"ghost", CellId::Id(9), {}}, f.src);
    ASSERT_EQ(warnings.lines().size(), 1u);
    const CellId leaf = dst.copy_cell_from(f.src, f.leaf);
    EXPECT_EQ(warnings.lines(), (std::vector<std::string>{"Warning: Instance refers to unknown CellId Id(9)",
                                                          "Warning: Instance refers to unknown CellId Id(9)"}));
    ASSERT_EQ(dst.get_cell(leaf)->instances().size(), 1u);
    EXPECT_EQ(dst.get_cell(leaf)->instances()[0].cell_id, CellId::Id(9));
}

TEST(CopyCellFrom, CyclesEnd) {
    Library src("src");
    const CellId a = src.create_cell("A");
    const CellId b = src.create_cell("B");
    src.get_cell(a)->add_shape_unchecked(1, 0, rect(0, 0, 1, 1));
    src.get_cell(b)->add_shape_unchecked(1, 0, rect(5, 5, 6, 6));
    src.get_cell(a)->add_instance(Instance{"ab", b, {10, 0, Orientation::R0}}, src);
    src.get_cell(a)->add_instance(Instance{"aa", a, {20, 0, Orientation::R0}}, src);
    src.get_cell(b)->add_instance(Instance{"ba", a, {30, 0, Orientation::R0}}, src);

    Library dst("dst");
    const CellId copied = dst.copy_cell_from(src, a);
    EXPECT_EQ(dst.cells().size(), 2u);
    const Cell& ca = *dst.get_cell(copied);
    const Cell& cb = *dst.get_cell(*dst.get_id_by_name("B"));
    // B's instance of A closes a cycle and is left out; so is A's instance of
    // itself. A's instance of B is kept.
    EXPECT_TRUE(cb.instances().empty());
    ASSERT_EQ(ca.instances().size(), 1u);
    EXPECT_EQ(ca.instances()[0].name, "ab");
    EXPECT_EQ(ca.instances()[0].cell_id, *dst.get_id_by_name("B"));
    // Flattening skips the same closing instances in the source, so both sides give A's square and
    // B's at (15, 5)-(16, 6).
    EXPECT_EQ(geometry(*dst.flatten(copied)), geometry(*src.flatten(a)));
}

TEST(CopyCellFrom, FromItselfChangesNothing) {
    CopyFixture f;
    const size_t cells = f.src.cells().size();
    // Copying from a library into itself returns the given identifier, whether or not a cell
    // exists under it, and creates no cells.
    EXPECT_EQ(f.src.copy_cell_from(f.src, f.top), f.top);
    EXPECT_EQ(f.src.copy_cell_from(f.src, CellId::Id(99)), CellId::Id(99));
    EXPECT_EQ(f.src.cells().size(), cells);
    // Still 3, because the fixture created leaf, mid and top.
    EXPECT_EQ(f.src.next_id(), 3u);
}

}  // namespace

namespace {

TEST(Hierarchy, ReachesAndChildrenFirst) {
    // 0 -> 1 -> 3, 0 -> 2 -> 3, 3 -> 1 (cycle 1 -> 3 -> 1), 4 alone, 0 -> ghost
    const qel::util::CollectWarnings quiet;  // the ghost's warning
    Library lib("L");
    std::vector<CellId> c;
    for (int i = 0; i < 5; ++i) c.push_back(lib.create_cell("c" + std::to_string(i)));
    // Placement does not matter for reachability, so every link uses the default transform.
    const auto link = [&](int from, CellId to) {
        lib.get_cell(c[from])->add_instance(Instance{"i", to, {}}, lib);
    };
    link(0, c[1]);
    link(0, c[2]);
    link(0, CellId::Id(99));
    link(1, c[3]);
    link(2, c[3]);
    link(3, c[1]);

    struct Case { int from, to; bool expected; };
    // {4, 4, true} shows a cell reaches itself even with no instances; {1, 2} is false because 1
    // reaches only 3 and, through the cycle, 1 again.
    const Case cases[] = {{0, 3, true}, {3, 1, true}, {1, 3, true}, {3, 0, false}, {2, 1, true},
                          {4, 0, false}, {0, 4, false}, {4, 4, true}, {1, 2, false}};
    for (const Case& k : cases) EXPECT_EQ(lib.reaches(c[k.from], c[k.to]), k.expected) << k.from << "->" << k.to;
    EXPECT_TRUE(lib.reaches(c[0], CellId::Id(99)));  // an instance of a missing cell still names it
    // A missing start cell reaches nothing.
    EXPECT_FALSE(lib.reaches(CellId::Id(77), c[0]));

    const std::vector<CellId> order = lib.children_first(c[0]);
    // Children come before parents: 3 before 1, and 2 before 0. The cycle 3 -> 1 does not repeat a
    // cell, and the ghost Id(99) is not listed.
    EXPECT_EQ(order, (std::vector<CellId>{c[3], c[1], c[2], c[0]}));
    EXPECT_EQ(lib.children_first(c[4]), (std::vector<CellId>{c[4]}));
    EXPECT_TRUE(lib.children_first(CellId::Id(77)).empty());
}

}  // namespace

namespace {

// Plain recursive reference for flattening with the on-path skip rule; the
// library's walk must produce the same shapes in the same per-layer order.
void reference_flatten(const Library& lib, CellId id, const Translate& t, Cell& target,
                       std::vector<CellId>& path) {
    // A missing cell contributes nothing and returns before joining the path, matching flatten's
    // silent skip.
    const Cell* cell = lib.get_cell(id);
    if (!cell) return;
    for (const auto& [layer_id, layer] : cell->layers())
        for (const Shape& s : layer.shapes()) target.add_shape_unchecked(layer_id, s.transform(t));
    // path is the chain of cells from the start to this one; pushing before the instances and
    // popping after keeps it exact for each sibling.
    path.push_back(id);
    for (const Instance& inst : cell->instances()) {
        // An instance of a cell already on the path would close a cycle and is skipped; a cell
        // reached again by a different route is still expanded.
        if (std::find(path.begin(), path.end(), inst.cell_id) != path.end()) continue;
        // The child's shapes are placed by the parent's transform combined with the instance's
        // through Translate's operator+.
        reference_flatten(lib, inst.cell_id, t + inst.translate, target, path);
    }
    path.pop_back();
}

TEST(Flatten, MatchesRecursiveReferenceOnRandomGraphs) {
    // A fixed seed and a fixed 64-bit multiply-add step make every run build the same 200 graphs;
    // each draw takes the state's upper bits modulo bound.
    uint64_t state = 12345;
    const auto next = [&](uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33) % bound;
    };
    const qel::util::CollectWarnings quiet;  // instances of missing cells warn
    for (int round = 0; round < 200; ++round) {
        Library lib("L");
        // Between 2 and 7 cells per round.
        const int n = 2 + static_cast<int>(next(6));
        std::vector<CellId> ids;
        for (int i = 0; i < n; ++i) ids.push_back(lib.create_cell("c" + std::to_string(i)));
        for (int i = 0; i < n; ++i) {
            Cell& c = *lib.get_cell(ids[i]);
            // Each cell gets 0 to 3 shapes on layers 0 to 2, each at least 1 by 1 and starting
            // within 0 to 49 on both axes.
            const int shapes = static_cast<int>(next(4));
            for (int k = 0; k < shapes; ++k) {
                const int32_t x = static_cast<int32_t>(next(50)), y = static_cast<int32_t>(next(50));
                c.add_shape_unchecked(static_cast<uint16_t>(next(3)), 0, rect(x, y, x + 1 + next(5), y + 1 + next(5)));
            }
            const int insts = static_cast<int>(next(4));
            for (int k = 0; k < insts; ++k) {
                // Mostly downward edges (a DAG), sometimes any edge (cycles),
                // sometimes a missing cell.
                const uint32_t kind = next(10);
                // One draw in ten targets the absent Id(1000), two pick any cell, possibly an
                // ancestor, and the rest pick a cell at index i or later, which includes i itself.
                CellId to = kind == 0 ? CellId::Id(1000) : kind < 3 ? ids[next(n)] : ids[i + next(n - i)];
                c.add_instance(Instance{"i", to,
                                        {static_cast<int32_t>(next(100)) - 50, static_cast<int32_t>(next(100)) - 50,
                                         qel::geo::kAllOrientations[next(8)]}},
                               lib);
            }
        }
        // The outer transform is random too, so a non-zero start offset and every orientation are
        // exercised.
        const Translate t{static_cast<int32_t>(next(20)), 3, qel::geo::kAllOrientations[next(8)]};
        Cell got("g"), want("w");
        lib.flatten_into(ids[0], t, got);
        std::vector<CellId> path;
        reference_flatten(lib, ids[0], t, want, path);
        // Both cells start empty and only receive shapes, so equal versions mean equal numbers of
        // inserted shapes.
        ASSERT_EQ(got.version(), want.version()) << "round " << round;
        ASSERT_EQ(got.layers().size(), want.layers().size()) << "round " << round;
        for (const auto& [layer_id, layer] : want.layers()) {
            const Layer* g = got.layer(layer_id);
            ASSERT_NE(g, nullptr);
            ASSERT_EQ(g->shapes().size(), layer.shapes().size()) << "round " << round;
            // Comparing boxes position by position checks that the walk visits instances in the
            // same order as the recursion, not just that it produces the same set.
            for (size_t k = 0; k < layer.shapes().size(); ++k)
                EXPECT_EQ(g->shapes()[k].aabb(), layer.shapes()[k].aabb()) << "round " << round << " shape " << k;
        }
    }
}

}  // namespace
