// check_design against its oracle, run_drc on the flattened top: the same
// violations (every field, geometry exactly) on random hierarchies with
// overlapping, turned and mirrored instances, off-grid offsets, several
// datatypes of one layer and isolated repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "drc/checks/run_drc.hpp"
#include "drc/design_check.hpp"
#include "drc/random_layouts.hpp"
#include "library/library.hpp"
#include "tech/technology.hpp"

using namespace qel;
using geo::Orientation;
using geo::Rectangle;
using geo::Vertex;
using ids::CellId;
using ids::LayerId;
using rules::DRCRule;
using rules::Violation;

namespace {

// Small shapes at corners in [0, span], on rich_tech's layers less (2, 3).
geo::Shape small_shape(std::mt19937& rng, int span) {
    return test::random_shape(rng, {.pos_lo = 0, .pos_hi = span, .size_lo = 8, .size_hi = 90, .last_kind = 7,
                                    .path_width = 12});
}

LayerId small_layer(std::mt19937& rng) { return test::random_layer(rng, false); }

tech::Technology design_tech(uint32_t grid) {
    tech::Technology t;
    t.set_drc_grid_dbu(grid);
    EXPECT_TRUE(t.add_rule(DRCRule::min_width("M1.W", {1, 0}, 30)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_spacing_intra("M1.S", {1, 0}, 40)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_spacing_inter("M1.M2.S", {1, 0}, {2, 0}, 25)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_enclosure("M2.EN.V", {2, 0}, {3, 0}, 15)));
    EXPECT_TRUE(t.add_rule(DRCRule::min_width("M2.W", {2, 0}, 20)));
    return t;
}

// Every field of a violation. The checks compute in absolute coordinates,
// so a finding moved by an offset may differ from the one found in place in
// the last bits of its doubles: measured values, a region's box and area
// are compared within 1e-3 + 1e-6 relative (the boolean engine works on a
// 2^-16 grid and may keep a different near-collinear vertex, so a region is
// compared by box and area); a spacing finding by its distance (the edge
// that shows it is one of the equally near edge pairs, told apart by
// rounding noise). Points and angle edges are integer and compared
// exactly.
struct Finding {
    std::string text;
    std::vector<double> values;
    friend bool operator<(const Finding& a, const Finding& b) {
        return std::tie(a.text, a.values) < std::tie(b.text, b.values);
    }
};

Finding finding(const Violation& v) {
    Finding f;
    if (const auto* p = std::get_if<rules::ViolationPoint>(&v.location.geometry)) {
        f.text = fmt::format("P{},{}", p->x, p->y);
    } else if (const auto* e = std::get_if<rules::ViolationEdge>(&v.location.geometry)) {
        if (v.rule.kind.tag() != rules::RuleKind::Tag::MinSpacing)
            f.text = fmt::format("E{},{},{},{}", e->x0, e->y0, e->x1, e->y1);
    } else {
        const auto& vs = std::get<rules::ViolationRegion>(v.location.geometry).polygon.vertices();
        double area = 0, x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (size_t i = 0; i < vs.size(); ++i) {
            const geo::Vector2 a = vs[i], b = vs[(i + 1) % vs.size()];
            area += a.x * b.y - a.y * b.x;
            x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
        }
        f.text = "R";
        f.values = {x0, y0, x1, y1, std::fabs(area) / 2};
    }
    const LayerId o = v.location.other_layer.value_or(LayerId{});
    f.text += fmt::format("|{}|{}|{}:{}|{}|{}:{}|{}|{}", v.rule.name, v.location.cell_name, v.location.layer.layer,
                          v.location.layer.datatype, v.location.other_layer.has_value(), o.layer, o.datatype,
                          v.message, v.required_dbu);
    f.values.push_back(v.actual_dbu);
    f.values.push_back(v.deficit_dbu);
    return f;
}

std::vector<Finding> as_set(const std::vector<Violation>& vs) {
    std::vector<Finding> out;
    for (const Violation& v : vs) out.push_back(finding(v));
    std::sort(out.begin(), out.end());
    return out;
}

bool close(const Finding& a, const Finding& b) {
    if (a.text != b.text || a.values.size() != b.values.size()) return false;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (std::fabs(a.values[i] - b.values[i]) > 1e-3 + 1e-6 * std::fabs(b.values[i])) return false;
    return true;
}

// Empty when the two sets agree; otherwise the first few differences.
std::string differences(const std::vector<Finding>& got, const std::vector<Finding>& want) {
    std::string out;
    if (got.size() != want.size()) out += fmt::format("{} findings, want {}\n", got.size(), want.size());
    for (size_t i = 0, shown = 0; i < std::min(got.size(), want.size()) && shown < 5; ++i)
        if (!close(got[i], want[i])) {
            out += fmt::format("got  {} {}\nwant {} {}\n", got[i].text, fmt::join(got[i].values, ","), want[i].text,
                               fmt::join(want[i].values, ","));
            ++shown;
        }
    return out;
}

std::vector<Finding> oracle(const library::Library& lib, CellId top, const tech::Technology& tech) {
    return as_set(drc::checks::run_drc(*lib.flatten(top), tech).violations);
}

// Three levels: leaves with a few shapes, middles placing leaves (some
// far apart, some overlapping), a top placing middles and leaves, with
// shapes of its own.
CellId random_hierarchy(library::Library& lib, std::mt19937& rng) {
    std::uniform_int_distribution<int> orient(0, 7), coin(0, 3);
    const auto orientation = [&] { return coin(rng) == 0 ? static_cast<Orientation>(orient(rng)) : Orientation::R0; };
    std::vector<CellId> leaves;
    for (int k = 0; k < 3; ++k) {
        const CellId id = lib.create_cell(fmt::format("leaf{}", k));
        for (int s = 0; s < 5; ++s) lib.get_cell(id)->add_shape_unchecked(small_layer(rng), small_shape(rng, 150));
        leaves.push_back(id);
    }
    std::vector<CellId> mids;
    for (int k = 0; k < 2; ++k) {
        const CellId id = lib.create_cell(fmt::format("mid{}", k));
        for (int i = 0; i < 6; ++i) {
            // Mostly on a wide pitch (isolated), sometimes on top of a neighbour.
            const int x = coin(rng) == 0 ? std::uniform_int_distribution<int>(0, 600)(rng) : i * 900 + 3;
            lib.get_cell(id)->add_instance(
                library::Instance{fmt::format("l{}", i), leaves[size_t(i) % leaves.size()], {x, 7 * k, orientation()}},
                lib);
        }
        if (coin(rng) == 0) lib.get_cell(id)->add_shape_unchecked(small_layer(rng), small_shape(rng, 500));
        mids.push_back(id);
    }
    const CellId top = lib.create_cell("top");
    for (int i = 0; i < 8; ++i) {
        const int y = coin(rng) == 0 ? std::uniform_int_distribution<int>(0, 400)(rng) : i * 1000 + 1;
        lib.get_cell(top)->add_instance(library::Instance{fmt::format("m{}", i), mids[size_t(i) % 2], {-11, y, orientation()}},
                                        lib);
    }
    lib.get_cell(top)->add_instance(library::Instance{"lone", leaves[0], {20000, 20000, Orientation::MX}}, lib);
    for (int s = 0; s < 4; ++s) lib.get_cell(top)->add_shape_unchecked(small_layer(rng), small_shape(rng, 3000));
    return top;
}

TEST(DesignCheck, EqualsRunDrcOfTheFlattenedTop) {
    size_t findings = 0;
    for (uint32_t grid : {0u, 1u, 5u}) {
        const tech::Technology tech = design_tech(grid);
        for (unsigned seed = 1; seed <= 20; ++seed) {
            std::mt19937 rng(seed * 7 + grid);
            library::Library lib("L");
            const CellId top = random_hierarchy(lib, rng);
            auto got = drc::check_design(lib, top, tech);
            ASSERT_TRUE(got.has_value());
            const auto want = oracle(lib, top, tech);
            EXPECT_EQ(differences(as_set(got->violations), want), "") << "grid " << grid << " seed " << seed;
            EXPECT_EQ(got->skipped.size(), drc::checks::run_drc(*lib.flatten(top), tech).skipped.size());
            findings += want.size();
        }
    }
    EXPECT_GT(findings, 500u);  // the hierarchies do break rules
}

TEST(DesignCheck, RepeatsAreCheckedOnceAndPlacedPerInstance) {
    // A 30 x 30 array of a cell with a narrow wire and an off-grid vertex:
    // findings equal the flat ones, and the leaf is checked once.
    const tech::Technology tech = design_tech(5);
    library::Library lib("L");
    const CellId leaf = lib.create_cell("leaf");
    lib.get_cell(leaf)->add_shape_unchecked(LayerId(1), Rectangle({0, 0}, {100, 20}));  // width 20 < 30
    lib.get_cell(leaf)->add_shape_unchecked(LayerId(2), Rectangle({0, 50}, {33, 80}));  // off grid
    const CellId row = lib.create_cell("row");
    for (int c = 0; c < 30; ++c)
        lib.get_cell(row)->add_instance(library::Instance{"i", leaf, {c * 200, 0, Orientation::R0}}, lib);
    const CellId top = lib.create_cell("top");
    for (int r = 0; r < 30; ++r)
        lib.get_cell(top)->add_instance(library::Instance{"r", row, {0, r * 200, Orientation::R0}}, lib);
    std::vector<std::string> checked;
    auto got = drc::check_design(lib, top, tech, [&](size_t, size_t, std::string_view name) { checked.emplace_back(name); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(checked, (std::vector<std::string>{"leaf", "row", "top"}));
    EXPECT_EQ(differences(as_set(got->violations), oracle(lib, top, tech)), "");
    EXPECT_EQ(got->violations.size(), 900u * 3);  // one width finding, two grid vertices per leaf
    // Sorted by rule, then position: grid findings first.
    EXPECT_EQ(got->violations.front().rule.name, "grid.2");
    EXPECT_EQ(got->violations.front().message, "Vertex (33,50) is not on grid 5 DBU");
    EXPECT_EQ(got->violations.back().rule.name, "M1.W");

    // A short wire of the top under the first leaf of row 0: that row is
    // opened, its first leaf checked in place with the wire, and the other
    // leaves (and rows) still reused.
    lib.get_cell(top)->add_shape_unchecked(LayerId(1), Rectangle({0, -30}, {150, -25}));
    checked.clear();
    got = drc::check_design(lib, top, tech, [&](size_t, size_t, std::string_view name) { checked.emplace_back(name); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(checked, (std::vector<std::string>{"leaf", "row", "top"}));
    EXPECT_EQ(differences(as_set(got->violations), oracle(lib, top, tech)), "");
    EXPECT_EQ(got->violations.size(), 900u * 3 + 2);  // the wire: too narrow, and too close to the leaf
}

TEST(DesignCheck, AChildSharedAtTwoDepthsIsCheckedOnce) {
    // top places the leaf first and then a mid that places the leaf too:
    // the mid must wait for the leaf even though the leaf was asked for
    // first.
    const tech::Technology tech = design_tech(1);
    library::Library lib("L");
    const CellId leaf = lib.create_cell("leaf"), mid = lib.create_cell("mid"), top = lib.create_cell("top");
    lib.get_cell(leaf)->add_shape_unchecked(LayerId(1), Rectangle({0, 0}, {100, 20}));
    lib.get_cell(mid)->add_instance(library::Instance{"l", leaf, {0, 0, Orientation::R0}}, lib);
    lib.get_cell(top)->add_instance(library::Instance{"l", leaf, {0, 0, Orientation::R0}}, lib);
    lib.get_cell(top)->add_instance(library::Instance{"m", mid, {0, 1000, Orientation::R0}}, lib);
    std::vector<std::string> checked;
    auto got = drc::check_design(lib, top, tech, [&](size_t, size_t, std::string_view name) { checked.emplace_back(name); });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(checked, (std::vector<std::string>{"leaf", "mid", "top"}));
    EXPECT_EQ(differences(as_set(got->violations), oracle(lib, top, tech)), "");
    EXPECT_EQ(got->violations.size(), 2u);
}

TEST(DesignCheck, RefusesCyclesAndUnknownCells) {
    const tech::Technology tech = design_tech(1);
    library::Library lib("L");
    const CellId a = lib.create_cell("A"), b = lib.create_cell("B");
    lib.get_cell(a)->add_instance(library::Instance{"b", b, {}}, lib);
    lib.get_cell(b)->add_instance(library::Instance{"a", a, {}}, lib);
    auto r = drc::check_design(lib, a, tech);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "cannot check a cyclic hierarchy ('A' -> 'B' -> 'A')");
    EXPECT_FALSE(drc::check_design(lib, CellId::Id(9), tech).has_value());
}

TEST(DesignCheck, StopsWhenAskedTo) {
    const tech::Technology tech = design_tech(1);
    library::Library lib("L");
    const CellId leaf = lib.create_cell("leaf"), top = lib.create_cell("top");
    lib.get_cell(leaf)->add_shape_unchecked(LayerId(1), Rectangle({0, 0}, {100, 20}));
    lib.get_cell(top)->add_instance(library::Instance{"l", leaf, {0, 0, Orientation::R0}}, lib);
    int polls = 0;
    const io::Interrupt second([](void* n) { return ++*static_cast<int*>(n) == 2; }, &polls);
    auto r = drc::check_design(lib, top, tech, {}, second);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "interrupted");
    EXPECT_EQ(polls, 2);  // after the leaf and after the top
}

}  // namespace
