// The width check with its shortcuts against the full procedure, kept as
// the reference: random off-grid rectangles (as rectangles and as box
// polygons listed every way round), overlapping polygons, rings, jogged
// wires and bent paths. Every finding must be equal in everything a script
// sees: rule, layer, values, message, geometry (vertex for vertex) and
// order.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <random>
#include <string>
#include <vector>

#include "drc/checks/min_width.hpp"
#include "drc/random_layouts.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "geo/shape.hpp"

using namespace qel;
using namespace qel::rules;
using namespace qel::drc::checks;
using geo::Vertex;

namespace {

std::string described(const Violation& v) {
    std::string g;
    if (const auto* p = std::get_if<ViolationPoint>(&v.location.geometry)) g = fmt::format("P{},{}", p->x, p->y);
    else if (const auto* e = std::get_if<ViolationEdge>(&v.location.geometry))
        g = fmt::format("E{},{},{},{}", e->x0, e->y0, e->x1, e->y1);
    else {
        const geo::PolygonF64& poly = std::get<ViolationRegion>(v.location.geometry).polygon;
        g = fmt::format("R{}", static_cast<int>(poly.kind()));
        for (const geo::Vector2& p : poly.vertices()) g += fmt::format("({},{})", p.x, p.y);
    }
    const auto& loc = v.location;
    return fmt::format("{}|{}|{}:{}|{}|{}|{}|{}|{}|{}", v.rule.name, loc.cell_name, loc.layer.layer,
                       loc.layer.datatype, loc.other_layer ? fmt::format("{}:{}", loc.other_layer->layer,
                                                                         loc.other_layer->datatype)
                                                           : "-",
                       v.message, v.actual_dbu, v.deficit_dbu, v.required_dbu, g);
}

std::vector<std::string> described(const std::vector<Violation>& vs) {
    std::vector<std::string> out;
    for (const Violation& v : vs) out.push_back(described(v));
    return out;
}

// A box as a polygon, its corners listed from any of the four and either
// way round, the first repeated at the end when `closed` (by default now
// and then).
geo::Shape box_polygon(std::mt19937& rng, int x0, int y0, int x1, int y1, std::optional<bool> closed = {}) {
    std::vector<Vertex> v{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    if (rng() % 2) std::reverse(v.begin(), v.end());
    std::rotate(v.begin(), v.begin() + rng() % 4, v.end());
    if (closed.value_or(rng() % 5 == 0)) v.push_back(v.front());
    return geo::Polygon(std::move(v));
}

// n rectangles with sides in [lo, hi] (and now and then exactly the
// threshold or one off it) over a square field sized so that about a
// quarter is covered; a third of them drawn as box polygons, a few
// rectangles given by their other two corners.
std::vector<geo::Shape> random_boxes(std::mt19937& rng, int n, int lo, int hi, int threshold) {
    const double mean = 0.5 * (lo + hi);
    const int field = static_cast<int>(std::sqrt(n * mean * mean / 0.2877));
    std::uniform_int_distribution<int> pos(-field / 2, field / 2), side(lo, hi), near(-1, 1);
    const auto pick = [&] { return rng() % 6 == 0 ? threshold + near(rng) : side(rng); };
    std::vector<geo::Shape> out;
    for (int k = 0; k < n; ++k) {
        const int x = pos(rng), y = pos(rng), w = pick(), h = pick();
        if (rng() % 3 == 0) out.push_back(box_polygon(rng, x, y, x + w, y + h));
        else if (rng() % 10 == 0) out.emplace_back(geo::Rectangle{{x + w, y + h}, {x, y}});  // corners swapped
        else out.emplace_back(geo::Rectangle{{x, y}, {x + w, y + h}});
    }
    return out;
}

// A ring of four boxes around a hole, walls of the given thicknesses.
void push_ring(std::mt19937& rng, std::vector<geo::Shape>& out, int x, int y, int size, int wall_x, int wall_y) {
    const int x1 = x + size, y1 = y + size;
    out.push_back(box_polygon(rng, x, y, x1, y + wall_y));
    out.push_back(box_polygon(rng, x, y1 - wall_y, x1, y1));
    out.emplace_back(geo::Rectangle{{x, y}, {x + wall_x, y1}});
    out.emplace_back(geo::Rectangle{{x1 - wall_x, y}, {x1, y1}});
}

// A wire of `pieces` overlapping boxes `width` wide that jogs sideways by
// up to `jog` at each piece.
void push_jogged_wire(std::mt19937& rng, std::vector<geo::Shape>& out, int x, int y, int pieces, int width, int jog) {
    std::uniform_int_distribution<int> step(-jog, jog), len(80, 400);
    for (int k = 0; k < pieces; ++k) {
        const int l = len(rng);
        out.push_back(k % 2 ? box_polygon(rng, x, y, x + l + width, y + width)
                            : geo::Shape(geo::Rectangle{{x, y}, {x + l + width, y + width}}));
        x += l;
        y += step(rng);
    }
}

void expect_width_equal(std::span<const geo::Shape> shapes, uint32_t t, const std::string& what, size_t& findings) {
    const DRCRule rule = DRCRule::min_width("M1.W", {1, 0}, t);
    const auto want = described(min_width_of_shapes_unabridged(shapes, "top", 1, 0, rule, t));
    const auto got = described(min_width_of_shapes(shapes, "top", 1, 0, rule, t));
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k) ASSERT_EQ(got[k], want[k]) << what << " finding " << k;
    findings += want.size();
}

}  // namespace

// Random rectangles at a quarter coverage, lone and in clusters, sides on
// both sides of the threshold and on it.
TEST(WidthShortcuts, EqualThePlainProcedureOnRandomBoxes) {
    std::mt19937 rng(2201);
    size_t findings = 0;
    for (int round = 0; round < 12; ++round) {
        const uint32_t t = round % 3 == 0 ? 100 : 40 + rng() % 120;
        const auto shapes = random_boxes(rng, 600, 50, 500, static_cast<int>(t));
        expect_width_equal(shapes, t, fmt::format("round {} t {}", round, t), findings);
    }
    EXPECT_GT(findings, 500u);
}

// Rings (holes narrow and wide, walls either side of the threshold),
// jogged wires and the mixed shapes of the driver tests (L polygons,
// triangles, bent paths), overlapping one another.
TEST(WidthShortcuts, EqualThePlainProcedureOnRingsWiresAndPolygons) {
    std::mt19937 rng(2202);
    size_t findings = 0;
    for (int round = 0; round < 10; ++round) {
        const uint32_t t = 60 + rng() % 60;
        std::vector<geo::Shape> shapes;
        std::uniform_int_distribution<int> pos(0, 6000), wall(static_cast<int>(t) - 20, static_cast<int>(t) + 40);
        for (int k = 0; k < 12; ++k) push_ring(rng, shapes, pos(rng), pos(rng), 200 + pos(rng) / 20, wall(rng), wall(rng));
        for (int k = 0; k < 8; ++k) push_jogged_wire(rng, shapes, pos(rng), pos(rng), 6, wall(rng), 30);
        const test::ShapeSpread spread{0, 6000, 40, 400};
        for (int k = 0; k < 150; ++k) shapes.push_back(test::random_shape(rng, spread));
        expect_width_equal(shapes, t, fmt::format("round {} t {}", round, t), findings);
    }
    EXPECT_GT(findings, 300u);
}

// Lone box polygons, each far from the others, every size up to 600 by 600
// (a sample of them), every corner listing (and the first corner repeated),
// off-grid positions up to beyond 2^26 and thresholds from below the
// probe's step floor to past the opening's margin: the findings of boxes
// decided without boolean work must be those of the full procedure.
TEST(WidthShortcuts, LoneBoxesEqualThePlainProcedure) {
    std::mt19937 rng(2203);
    struct Case {
        uint32_t threshold;
        int reach;  // positions within +-reach of the origin
    };
    const Case cases[] = {{100, 1 << 20}, {100, 1 << 27}, {16, 1 << 20}, {40, 1 << 24}, {64, 1 << 20},
                          {75, 1 << 26},  {154, 1 << 20}, {333, 1 << 22}, {1000, 1 << 20}, {4096, 1 << 20},
                          {8, 1 << 20},   {5000, 1 << 20}};
    size_t findings = 0;
    for (const Case& c : cases) {
        std::uniform_int_distribution<int> side(1, 600), base(-c.reach, c.reach - 2'000'000), jitter(0, 300);
        // Sides below, at and just above the threshold, and all over the range.
        const int t = static_cast<int>(c.threshold);
        std::uniform_int_distribution<int> near(std::max(1, t - 3), t + 1);
        const auto pick = [&] { return rng() % 4 == 0 ? near(rng) : side(rng); };
        std::vector<geo::Shape> shapes;
        const int x_base = base(rng), y_base = base(rng);
        for (int k = 0; k < 2500; ++k) {
            // A grid of 1000-wide cells: boxes of 600 plus jitter never touch.
            const int x = x_base + (k % 50) * 1000 + jitter(rng), y = y_base + (k / 50) * 1000 + jitter(rng);
            shapes.push_back(box_polygon(rng, x, y, x + pick(), y + pick(), rng() % 2 == 0));
        }
        expect_width_equal(shapes, c.threshold, fmt::format("threshold {} reach {}", c.threshold, c.reach), findings);
    }
    EXPECT_GT(findings, 8000u);
}
