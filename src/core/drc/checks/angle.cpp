/*
 * Checks that every edge of every shape on a layer runs at a multiple of the rule's angle.
 * check_angles walks the layer's shapes and hands each one to angle_violations_of_shape. That
 * function reads the shape as a closed vertex ring and takes each edge's direction in degrees in
 * [0, 360). It records a violation for each edge lying more than a hundredth of a degree from the
 * nearest multiple.
 */
#include "drc/checks/angle.hpp"

#include <fmt/format.h>

#include <cmath>

#include "drc/checks/shared.hpp"

namespace qel::drc::checks {

using namespace qel::rules;

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kAngleTolerance = 0.01;  // degrees
}  // namespace

std::vector<Violation> check_angles(const library::Cell& cell, uint16_t layer, uint16_t datatype,
                                    const DRCRule& rule) {
    std::vector<Violation> out;
    for_each_layer_shape(cell, layer, [&](const geo::Shape& s) {
        angle_violations_of_shape(s, cell.name, layer, datatype, rule, out);
    });
    return out;
}

void angle_violations_of_shape(const geo::Shape& shape, std::string_view cell_name, uint16_t layer,
                               uint16_t datatype, const DRCRule& rule, std::vector<Violation>& out) {
    if (rule.kind.tag() != RuleKind::Tag::Angle) return;
    const uint32_t multiple_u32 = rule.kind.threshold();
    // A multiple of 0 degrees has no remainder to take (the driver skips
    // such a rule with its reason).
    if (multiple_u32 == 0) return;
    const double multiple = static_cast<double>(multiple_u32);
    // Room for a rectangle's four box corners, which the returned ring may view, so this buffer
    // must stay in scope while ring is read.
    geo::Vertex corners[4];
    const std::span<const geo::Vertex> ring = shape_vertex_list(shape, corners);
    const size_t n = ring.size();
    for (size_t i = 0; i < n; ++i) {
        // The modulo closes the ring, so the last vertex pairs with the first.
        const geo::Vertex a = ring[i], b = ring[(i + 1) % n];
        const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
        // A zero-length edge, such as a repeated vertex, has no direction and is skipped.
        if (dx * dx + dy * dy < 1e-18) continue;
        double angle = std::fmod(std::atan2(dy, dx) * kDegreesPerRadian, 360.0);
        // fmod keeps atan2's sign, so a downward edge (dx 0, dy -5) gives -90 and becomes 270.
        if (angle < 0) angle += 360.0;
        const double r = std::fmod(angle, multiple);
        // Distance to the nearest multiple on either side: with multiple 45 and angle 44, r is 44
        // and the deviation is min(44, 1) = 1.
        const double deviation = std::fmin(r, multiple - r);
        if (deviation <= kAngleTolerance) continue;
        out.push_back(make_violation(
            cell_name, layer, datatype, std::nullopt, rule, angle, deviation, ViolationEdge{a.x, a.y, b.x, b.y}, 0,
            fmt::format("Edge ({},{})→({},{}) has angle {:.2f}° (deviation {:.4f}° from {}° multiple)", a.x, a.y,
                        b.x, b.y, angle, deviation, multiple_u32)));
    }
}

}  // namespace qel::drc::checks
