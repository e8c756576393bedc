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
// the last bits of its doubles: measured values are compared to a
// micro-unit; a region by its box and area (to 0.01; the boolean engine
// may keep a different near-collinear vertex); a spacing edge by its length
// only (two equally near edge pairs are told apart by rounding noise).
// Points and angle edges are integer and compared exactly.
std::string full_text(const Violation& v) {
    std::string g;
    if (const auto* p = std::get_if<rules::ViolationPoint>(&v.location.geometry)) {
        g = fmt::format("P{},{}", p->x, p->y);
    } else if (const auto* e = std::get_if<rules::ViolationEdge>(&v.location.geometry)) {
        if (v.rule.kind.tag() == rules::RuleKind::Tag::MinSpacing)
            g = fmt::format("S{:.2f}", std::hypot(double(e->x1) - e->x0, double(e->y1) - e->y0));
        else
            g = fmt::format("E{},{},{},{}", e->x0, e->y0, e->x1, e->y1);
    } else {
        const geo::PolygonF64& poly = std::get<rules::ViolationRegion>(v.location.geometry).polygon;
        double area = 0, x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        const auto& vs = poly.vertices();
        for (size_t i = 0; i < vs.size(); ++i) {
            const geo::Vector2 a = vs[i], b = vs[(i + 1) % vs.size()];
            area += a.x * b.y - a.y * b.x;
            x0 = std::min(x0, a.x), y0 = std::min(y0, a.y), x1 = std::max(x1, a.x), y1 = std::max(y1, a.y);
        }
        g = fmt::format("R{:.2f},{:.2f},{:.2f},{:.2f}|{:.2f}", x0, y0, x1, y1, std::fabs(area) / 2);
    }
    const LayerId o = v.location.other_layer.value_or(LayerId{});
    return fmt::format("{}|{}|{}:{}|{}|{}:{}|{}|{}|{:.6f}|{:.6f}|{}", v.rule.name, v.location.cell_name, v.location.layer.layer,
                       v.location.layer.datatype, v.location.other_layer.has_value(), o.layer, o.datatype, g,
                       v.message, v.actual_dbu, v.deficit_dbu, v.required_dbu);
}

std::vector<std::string> as_set(const std::vector<Violation>& vs) {
    std::vector<std::string> out;
    for (const Violation& v : vs) out.push_back(full_text(v));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> oracle(const library::Library& lib, CellId top, const tech::Technology& tech) {
    return as_set(drc::checks::run_drc(*lib.flatten(top), tech).violations);
}

geo::Shape random_shape(std::mt19937& rng, int span) {
    std::uniform_int_distribution<int> pos(0, span), size(8, 90), kind(0, 7);
    const int x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    switch (kind(rng)) {
        case 0:
            return geo::Polygon(std::vector<Vertex>{{x, y}, {x + w, y}, {x + w, y + h / 3}, {x + w / 3, y + h / 3},
                                                    {x + w / 3, y + h}, {x, y + h}});
        case 1: return geo::Polygon(std::vector<Vertex>{{x, y}, {x + w, y + h / 4}, {x + w / 2, y + h}});
        case 2: return geo::Path({{x, y}, {x + w, y}, {x + w, y + h}}, 12, geo::EndStyle::Butt);
        default: return Rectangle{{x, y}, {x + w, y + h}};
    }
}

LayerId random_layer(std::mt19937& rng) {
    static const LayerId layers[] = {{1, 0}, {1, 0}, {1, 0}, {1, 5}, {2, 0}, {2, 0}, {3, 0}};
    return layers[std::uniform_int_distribution<size_t>(0, std::size(layers) - 1)(rng)];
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
        for (int s = 0; s < 5; ++s) lib.get_cell(id)->add_shape_unchecked(random_layer(rng), random_shape(rng, 150));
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
        if (coin(rng) == 0) lib.get_cell(id)->add_shape_unchecked(random_layer(rng), random_shape(rng, 500));
        mids.push_back(id);
    }
    const CellId top = lib.create_cell("top");
    for (int i = 0; i < 8; ++i) {
        const int y = coin(rng) == 0 ? std::uniform_int_distribution<int>(0, 400)(rng) : i * 1000 + 1;
        lib.get_cell(top)->add_instance(library::Instance{fmt::format("m{}", i), mids[size_t(i) % 2], {-11, y, orientation()}},
                                        lib);
    }
    lib.get_cell(top)->add_instance(library::Instance{"lone", leaves[0], {20000, 20000, Orientation::MX}}, lib);
    for (int s = 0; s < 4; ++s) lib.get_cell(top)->add_shape_unchecked(random_layer(rng), random_shape(rng, 3000));
    return top;
}

TEST(DesignCheck, EqualsRunDrcOfTheFlattenedTop) {
    size_t findings = 0;
    for (uint32_t grid : {0u, 1u, 5u}) {
        const tech::Technology tech = design_tech(grid);
        for (unsigned seed = 1; seed <= 12; ++seed) {
            std::mt19937 rng(seed * 7 + grid);
            library::Library lib("L");
            const CellId top = random_hierarchy(lib, rng);
            auto got = drc::check_design(lib, top, tech);
            ASSERT_TRUE(got.has_value());
            const auto want = oracle(lib, top, tech);
            const auto have = as_set(got->violations);
            std::vector<std::string> extra, missing;
            std::set_difference(have.begin(), have.end(), want.begin(), want.end(), std::back_inserter(extra));
            std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::back_inserter(missing));
            ASSERT_TRUE(extra.empty() && missing.empty())
                << "grid " << grid << " seed " << seed << "\nextra: " << fmt::format("{}", fmt::join(extra, "\n"))
                << "\nmissing: " << fmt::format("{}", fmt::join(missing, "\n"));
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
    EXPECT_EQ(as_set(got->violations), oracle(lib, top, tech));
    EXPECT_EQ(got->violations.size(), 900u * 3);  // one width finding, two grid vertices per leaf
    // Sorted by rule, then position: grid findings first.
    EXPECT_EQ(got->violations.front().rule.name, "grid.2");
    EXPECT_EQ(got->violations.front().message, "Vertex (33,50) is not on grid 5 DBU");
    EXPECT_EQ(got->violations.back().rule.name, "M1.W");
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

}  // namespace
