// The library's checked and unchecked insertion, instance insertion with
// keep-out propagation, and the per-cell rebuild.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/checked_insertion.hpp"
#include "util/warning_sink.hpp"

using namespace qel;
using geo::AABB;
using geo::Rectangle;
using geo::Shape;
using ids::CellId;
using ids::LayerId;
using library::Library;

namespace {

// Two layers with datatype 0 named by the spacing rules below; layer 3, used at the end of the
// first test, has no rule at all.
const LayerId L1{1, 0}, L2{2, 0};

Shape R(int x0, int y0, int x1, int y1) { return Shape(Rectangle({x0, y0}, {x1, y1})); }

// Every rule must be accepted by the fresh technology (add_rule yields a value on success), else
// the test fails without stopping; the library is then built on that technology.
Library spaced_library(std::vector<rules::DRCRule> rules) {
    tech::Technology t;
    for (auto& r : rules) EXPECT_TRUE(t.add_rule(std::move(r)).has_value());
    return Library::with_technology("L", std::move(t));
}

// Substring search over all collected warning lines; true at the first match, false for an empty
// list.
bool contains(const std::vector<std::string>& lines, const std::string& needle) {
    for (const std::string& l : lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

TEST(CheckedInsertion, RejectsWhatTheCacheForbids) {
    Library lib = spaced_library({rules::DRCRule::min_spacing_inter("S", L1, L2, 20)});
    const CellId id = lib.create_cell("top");
    // L1 must exist when the cache is rebuilt, so that the checked insertions on it below have
    // cache entries from the layer-2 box to be tested against.
    lib.get_cell(id)->ensure_layer(L1);
    ASSERT_TRUE(edit::add_shape_to_cell_unchecked(lib, id, 2, 0, R(0, 0, 100, 100)));
    edit::rebuild_cache_for_cell(lib, id);
    // Kept to show that a refused insertion leaves the version alone and an accepted one raises it
    // by exactly one.
    const uint64_t v = lib.get_cell(id)->version();

    // Collects the warning lines emitted while it lives; a single rejection must emit exactly one
    // line, carrying its code, its text and the name add_shape_relative.
    util::CollectWarnings warnings;
    // The box's left edge at 110 is 10 from the layer-2 box's right edge at 100, under the
    // required 20.
    EXPECT_FALSE(edit::add_shape_to_cell(lib, id, 1, 0, R(110, 0, 150, 50)));
    EXPECT_EQ(lib.get_cell(id)->version(), v);
    ASSERT_EQ(warnings.lines().size(), 1u);
    EXPECT_TRUE(contains(warnings.lines(), "drc::shape_rejected"));
    EXPECT_TRUE(contains(warnings.lines(),
                         "shape rejected on layer LayerId { layer: 1, datatype: 0 } in cell 'top': violates DRC constraints"));
    EXPECT_TRUE(contains(warnings.lines(), "add_shape_relative"));

    // A wire is checked like any other shape.
    EXPECT_FALSE(edit::add_shape_to_cell(lib, id, 1, 0, Shape(geo::Path({{110, -50}, {110, 150}}, 4, geo::EndStyle::Butt))));

    // Left edge at 120 is exactly 20 away: reaching the edge of the keep-out is allowed.
    EXPECT_TRUE(edit::add_shape_to_cell(lib, id, 1, 0, R(120, 0, 150, 50)));  // only touches
    EXPECT_EQ(lib.get_cell(id)->version(), v + 1);
    // After an accepted insertion the layer's cache is no longer marked as built for any cell
    // version.
    EXPECT_FALSE(lib.get_cell(id)->layer(L1)->built_cell_version.has_value());
    // The box refused on layer 1 is accepted on layer 3, where the cache holds nothing to test it
    // against.
    EXPECT_TRUE(edit::add_shape_to_cell(lib, id, 3, 0, R(110, 0, 150, 50)));  // a layer without entries
}

TEST(CheckedInsertion, MissingCellsAndNoTechnology) {
    util::CollectWarnings warnings;
    Library plain("P");
    const CellId id = plain.create_cell("c");
    // Without a technology the checked call accepts and the single insertion leaves the version at
    // 1.
    EXPECT_TRUE(edit::add_shape_to_cell(plain, id, 1, 0, R(0, 0, 1, 1)));
    EXPECT_EQ(plain.get_cell(id)->version(), 1u);
    EXPECT_EQ(plain.get_cell(id)->cell_boundary().size(), 0u);  // no technology: no keep-out maintenance
    EXPECT_FALSE(edit::add_shape_to_cell(plain, CellId::Id(99), 1, 0, R(0, 0, 1, 1)));
    // The warning names the unchecked routine, so with no technology the checked call hands the
    // shape straight to it.
    EXPECT_EQ(warnings.lines().back(), "add_shape_to_cell_unchecked: cell Id(99) not found");

    Library lib = spaced_library({});
    EXPECT_FALSE(edit::add_shape_to_cell(lib, CellId::Id(7), 1, 0, R(0, 0, 1, 1)));
    // Wrapping the last line in a one-element list searches only the newest warning; with a
    // technology an unknown cell is refused at the check instead.
    EXPECT_TRUE(contains({warnings.lines().back()}, "drc::layer_not_found"));
    EXPECT_TRUE(contains({warnings.lines().back()}, "Cell 'Id(7)' cannot be checked"));
}

TEST(CheckedInsertion, RebuildPadsTheKeepOutBoundary) {
    Library lib = spaced_library({rules::DRCRule::min_spacing_intra("S", L1, 15)});
    const CellId id = lib.create_cell("c");
    ASSERT_TRUE(edit::add_shape_to_cell_unchecked(lib, id, 1, 0, R(0, 0, 10, 10)));
    ASSERT_TRUE(edit::add_shape_to_cell_unchecked(lib, id, 2, 0, R(100, 0, 110, 10)));  // no rule: unpadded
    edit::rebuild_cache_for_cell(lib, id);
    // The layer-1 box (0,0)-(10,10) grown by 15 gives (-15,-15)-(25,25); the layer-2 box at
    // (100,0)-(110,10) has no rule and stays unpadded, so the union spans (-15,-15)-(110,25).
    EXPECT_EQ(lib.get_cell(id)->cell_boundary().aabb(), (AABB{{-15, -15}, {110, 25}}));
    // One boundary entry per shape.
    EXPECT_EQ(lib.get_cell(id)->cell_boundary().size(), 2u);

    Library plain("P");
    const CellId p = plain.create_cell("c");
    plain.get_cell(p)->add_to_cell_boundary(R(0, 0, 1, 1));
    // With no technology the rebuild keeps the boundary exactly as added, unpadded.
    edit::rebuild_cache_for_cell(plain, p);
    EXPECT_EQ(plain.get_cell(p)->cell_boundary().aabb(), (AABB{{0, 0}, {1, 1}}));
}

TEST(CheckedInsertion, InstancesRecordParentsAndPropagate) {
    Library lib = spaced_library({rules::DRCRule::min_spacing_intra("S", L1, 5)});
    const CellId leaf = lib.create_cell("leaf"), mid = lib.create_cell("mid"), top = lib.create_cell("top");
    ASSERT_TRUE(edit::add_shape_to_cell_unchecked(lib, leaf, 1, 0, R(0, 0, 10, 10)));  // keep-out (-5,-5)-(15,15)
    const geo::Translate at1{100, 0, geo::Orientation::R0}, at2{0, 100, geo::Orientation::R90};
    ASSERT_TRUE(edit::add_instance_to_cell(lib, mid, leaf, library::Instance{"a", leaf, at1}));
    ASSERT_TRUE(edit::add_instance_to_cell(lib, mid, leaf, library::Instance{"b", leaf, at2}));
    // Two instances of leaf in mid record mid as its parent only once.
    EXPECT_EQ(lib.get_cell(leaf)->parents().size(), 1u);
    EXPECT_EQ(lib.get_cell(mid)->cell_boundary().size(), 2u);
    // Each instance insertion raised mid's version once; its boundary gains one entry per
    // instance.
    EXPECT_EQ(lib.get_cell(mid)->version(), 2u);
    ASSERT_TRUE(edit::add_instance_to_cell(lib, top, mid, library::Instance{"m", mid, {1000, 0, geo::Orientation::R0}}));

    // A new leaf shape reaches mid twice (two instances) and top through both.
    ASSERT_TRUE(edit::add_shape_to_cell_unchecked(lib, leaf, 1, 0, R(50, 0, 60, 10)));
    // The new box (50,0)-(60,10) grown by 5 is (45,-5)-(65,15), placed once by each instance's
    // transform.
    const AABB want_mid = AABB::unite(R(45, -5, 65, 15).aabb().transform(at1), R(45, -5, 65, 15).aabb().transform(at2));
    // Two leaf shapes times two instances.
    EXPECT_EQ(lib.get_cell(mid)->cell_boundary().size(), 4u);
    EXPECT_EQ(lib.get_cell(mid)->cell_boundary().aabb(),
              AABB::unite(want_mid, AABB::unite(R(-5, -5, 15, 15).aabb().transform(at1), R(-5, -5, 15, 15).aabb().transform(at2))));
    // Top sees mid's four entries through its single instance.
    EXPECT_EQ(lib.get_cell(top)->cell_boundary().size(), 4u);
    EXPECT_EQ(lib.get_cell(mid)->version(), 2u);  // keep-out bookkeeping is not content

    // Cycles are refused, with nothing changed.
    EXPECT_FALSE(edit::add_instance_to_cell(lib, leaf, top, library::Instance{"x", top, {}}));
    // A cell instantiating itself is refused as well.
    EXPECT_FALSE(edit::add_instance_to_cell(lib, top, top, library::Instance{"x", top, {}}));
    // Neither refusal left a trace: leaf gained no instance and top no parent.
    EXPECT_TRUE(lib.get_cell(leaf)->instances().empty());
    EXPECT_TRUE(lib.get_cell(top)->parents().empty());
    // A child id that names no cell is refused.
    EXPECT_FALSE(edit::add_instance_to_cell(lib, top, CellId::Id(77), library::Instance{"x", CellId::Id(77), {}}));
    // An instance naming another cell than the child is refused: inserted
    // as an instance of leaf, it would make leaf instantiate top.
    const uint64_t leaf_version = lib.get_cell(leaf)->version();
    // Named child mid but instance of top: the cell the instance names is checked, not only the
    // child argument.
    EXPECT_FALSE(edit::add_instance_to_cell(lib, leaf, mid, library::Instance{"x", top, {}}));
    EXPECT_FALSE(edit::add_instance_to_cell(lib, top, leaf, library::Instance{"x", mid, {}}));
    EXPECT_TRUE(lib.get_cell(leaf)->instances().empty());
    EXPECT_EQ(lib.get_cell(leaf)->version(), leaf_version);
    // Top still holds only its one instance of mid.
    EXPECT_EQ(lib.get_cell(top)->instances().size(), 1u);
}

}  // namespace
