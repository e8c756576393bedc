// The width, spacing and enclosure checks against a brute-force oracle on
// random rectangles, where exact widths, gaps and areas are easy to
// compute: a lone rectangle is as wide as its shorter side, the distance
// between two unions of rectangles is the least distance between a
// rectangle of one and a rectangle of the other, islands are the rectangles
// that overlap, transitively, and a rectangle eroded is a smaller one. The oracle scans every pair; the checks go through the
// box index, the touching clusters and the cluster unions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "drc/checks/enclosure.hpp"
#include "drc/checks/min_width.hpp"
#include "drc/checks/spacing.hpp"
#include "geo/rectangle.hpp"
#include "geo/shape.hpp"
#include "tech/technology.hpp"

using namespace qel;
using namespace qel::rules;
using namespace qel::drc::checks;
using geo::AABB;

namespace {

int64_t axis_gap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    return std::max<int64_t>({0, int64_t{b0} - a1, int64_t{a0} - b1});
}
// Squared Euclidean distance between closed boxes (0 when they touch).
int64_t gap2(const AABB& a, const AABB& b) {
    const int64_t gx = axis_gap(a.min.x, a.max.x, b.min.x, b.max.x);
    const int64_t gy = axis_gap(a.min.y, a.max.y, b.min.y, b.max.y);
    return gx * gx + gy * gy;
}
bool interiors_meet(const AABB& a, const AABB& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// n rectangles in a square field; every two either share area or keep
// apart (no rectangle merely touches another). With `apart`, no two share
// area either.
std::vector<AABB> random_boxes(std::mt19937& rng, int n, int field, int lo, int hi, bool apart) {
    std::uniform_int_distribution<int> pos(0, field), len(lo, hi);
    std::vector<AABB> out;
    while (static_cast<int>(out.size()) < n) {
        const int x = pos(rng), y = pos(rng);
        const AABB b{{x, y}, {x + len(rng), y + len(rng)}};
        const bool ok = std::all_of(out.begin(), out.end(), [&](const AABB& o) {
            return apart ? gap2(o, b) > 0 : (interiors_meet(o, b) || gap2(o, b) > 0);
        });
        if (ok) out.push_back(b);
    }
    return out;
}

std::vector<geo::PolygonF64> polygons(const std::vector<AABB>& boxes) {
    std::vector<geo::PolygonF64> out;
    for (const AABB& b : boxes) out.push_back(geo::PolygonF64::from_rectangle(geo::Rectangle(b.min, b.max)));
    return out;
}

// Islands: rectangles that share area, transitively; in the order of their
// first rectangle (all pairs, no index).
std::vector<std::vector<size_t>> islands(const std::vector<AABB>& boxes) {
    std::vector<size_t> island(boxes.size());
    std::iota(island.begin(), island.end(), size_t{0});
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = 0; j < boxes.size(); ++j)
                if (interiors_meet(boxes[i], boxes[j]) && island[j] > island[i]) island[j] = island[i], changed = true;
    }
    std::vector<std::vector<size_t>> out;
    std::vector<size_t> slot(boxes.size(), SIZE_MAX);
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (slot[island[i]] == SIZE_MAX) slot[island[i]] = out.size(), out.emplace_back();
        out[slot[island[i]]].push_back(i);
    }
    return out;
}

}  // namespace

// Lone rectangles: each one narrower than the threshold is reported, whole,
// with its shorter side as the measured width, in drawing order.
TEST(RectangleOracle, WidthOfLoneRectangles) {
    std::mt19937 rng(1901);
    size_t findings = 0;
    for (int round = 0; round < 40; ++round) {
        const uint32_t t = 20 + rng() % 40;
        const std::vector<AABB> boxes = random_boxes(rng, 30, 600, 5, 80, true);
        std::vector<geo::Shape> shapes;
        for (const AABB& b : boxes) shapes.emplace_back(geo::Rectangle(b.min, b.max));
        const auto got = min_width_of_shapes(shapes, "top", 1, 0, DRCRule::min_width("W", {1, 0}, t), t);
        size_t k = 0;
        for (const AABB& b : boxes) {
            const double m = std::min(b.max.x - b.min.x, b.max.y - b.min.y);
            if (!(m < t)) continue;
            ASSERT_LT(k, got.size()) << "round " << round;
            EXPECT_EQ(got[k].actual_dbu, m) << "round " << round << " finding " << k;
            EXPECT_EQ(std::get<ViolationRegion>(got[k].location.geometry).polygon.aabb(), b) << "round " << round;
            ++k;
        }
        EXPECT_EQ(k, got.size()) << "round " << round;
        findings += k;
    }
    EXPECT_GT(findings, 40u);  // the inputs do exercise the check
}

// Same-layer spacing: rectangles that share area are one island and never
// measured against each other; every two islands closer than the threshold
// give one finding with their exact distance, in the order of the islands'
// first rectangles (then the later island's).
TEST(RectangleOracle, SpacingBetweenIslands) {
    std::mt19937 rng(1902);
    tech::Technology tech;
    size_t findings = 0, merged = 0;
    for (int round = 0; round < 40; ++round) {
        const uint32_t t = 10 + rng() % 50;
        const std::vector<AABB> boxes = random_boxes(rng, 25, 400, 5, 60, false);
        const auto isl = islands(boxes);
        merged += boxes.size() - isl.size();
        std::vector<double> want;
        for (size_t i = 0; i < isl.size(); ++i)
            for (size_t j = i + 1; j < isl.size(); ++j) {
                int64_t d2 = INT64_MAX;
                for (size_t a : isl[i])
                    for (size_t b : isl[j]) d2 = std::min(d2, gap2(boxes[a], boxes[b]));
                if (d2 < int64_t{t} * t) want.push_back(std::sqrt(double(d2)));
            }
        const auto got =
            min_spacing_of_polygons(polygons(boxes), "top", tech, 1, 0, DRCRule::min_spacing_intra("S", {1, 0}, t), t);
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(got[k].actual_dbu, want[k], 1e-9 * (1 + want[k])) << "round " << round << " finding " << k;
        findings += want.size();
    }
    // The inputs do exercise the check, islands of several rectangles too.
    EXPECT_GT(findings, 40u);
    EXPECT_GT(merged, 40u);
}

// Spacing between two layers: every pair (one rectangle of each) closer
// than the threshold, touching and overlapping pairs measured as 0, in the
// order of the first layer's rectangles, then the second's.
TEST(RectangleOracle, SpacingBetweenLayers) {
    std::mt19937 rng(1903);
    tech::Technology tech;
    size_t findings = 0, overlapping = 0;
    for (int round = 0; round < 40; ++round) {
        const uint32_t t = 10 + rng() % 50;
        const std::vector<AABB> a = random_boxes(rng, 15, 300, 5, 60, false);
        const std::vector<AABB> b = random_boxes(rng, 15, 300, 5, 60, false);
        std::vector<double> want;
        for (const AABB& x : a)
            for (const AABB& y : b)
                if (gap2(x, y) < int64_t{t} * t) {
                    want.push_back(std::sqrt(double(gap2(x, y))));
                    overlapping += gap2(x, y) == 0;
                }
        const auto got = min_spacing_cross_of_polygons(polygons(a), polygons(b), false, "top", tech, 1, 0, 2, 0,
                                                       DRCRule::min_spacing_inter("S", {1, 0}, {2, 0}, t), t);
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(got[k].actual_dbu, want[k], 1e-9 * (1 + want[k])) << "round " << round << " finding " << k;
        findings += want.size();
    }
    EXPECT_GT(findings, 40u);
    EXPECT_GT(overlapping, 10u);
}

// Enclosure with outer and inner rectangles that keep apart from their own
// kind: the outer layer eroded by the margin is each outer rectangle shrunk
// (or gone), and what an inner rectangle leaves outside it has the area of
// the rectangle less its overlaps with the shrunk ones. The findings come
// inner rectangle by inner rectangle, each inside its rectangle.
TEST(RectangleOracle, EnclosureResidues) {
    std::mt19937 rng(1904);
    tech::Technology tech;
    const auto overlap = [](const AABB& a, const AABB& b) {
        const int64_t w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
        const int64_t h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
        return w > 0 && h > 0 ? double(w * h) : 0.0;
    };
    size_t clean = 0, partial = 0;
    for (int round = 0; round < 40; ++round) {
        const int32_t m = 2 + static_cast<int32_t>(rng() % 10);
        const std::vector<AABB> outer = random_boxes(rng, 8, 300, 20, 90, true);
        const std::vector<AABB> inner = random_boxes(rng, 12, 330, 2, 16, true);
        std::vector<AABB> shrunk;
        for (const AABB& o : outer)
            if (o.max.x - o.min.x > 2 * m && o.max.y - o.min.y > 2 * m)
                shrunk.push_back({{o.min.x + m, o.min.y + m}, {o.max.x - m, o.max.y - m}});
        const auto got = min_enclosure_of_polygons(polygons(outer), polygons(inner), "top", tech, 1, 0, 2, 0,
                                                   DRCRule::min_enclosure("E", {1, 0}, {2, 0}, m), m);
        size_t k = 0;
        for (const AABB& in : inner) {
            double residue = double(in.max.x - in.min.x) * (in.max.y - in.min.y);
            for (const AABB& s : shrunk) residue -= overlap(in, s);
            double found = 0.0;
            for (; k < got.size(); ++k) {
                const AABB b = std::get<ViolationRegion>(got[k].location.geometry).polygon.aabb();
                if (!(in.min.x <= b.min.x && b.max.x <= in.max.x && in.min.y <= b.min.y && b.max.y <= in.max.y)) break;
                found += got[k].actual_dbu;
            }
            EXPECT_NEAR(found, residue, 1e-6) << "round " << round;
            ++(residue == 0 ? clean : partial);
        }
        EXPECT_EQ(k, got.size()) << "round " << round;
    }
    // Both kinds of inner rectangle occur.
    EXPECT_GT(clean, 20u);
    EXPECT_GT(partial, 20u);
}
