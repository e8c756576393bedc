/*
 * Turns omitted or raw script arguments into placement values, each returned as an expected so the
 * caller gets a PlacementError. The default gap comes from the technology's spacing rules, a size
 * becomes a rectangle at the origin, an enclosure becomes the grown outer rectangle checked in 64
 * bits, and a (dx, dy) pair becomes an axis direction.
 */
#include "placement/request.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "placement/legality.hpp"
#include "placement/wide_box.hpp"

namespace qel::placement {

using Kind = PlacementError::Kind;

std::expected<Gap, PlacementError> default_shape_gap(const tech::Technology* tech, ids::LayerId anchor_layer,
                                                     ids::LayerId new_layer) {
    if (!tech)
        return std::unexpected(PlacementError{
            Kind::NoTechnology,
            "gap=None requires a Technology attached to the cell; pass an explicit gap or attach a tech"});
    const std::optional<uint32_t> spacing = max_layer_spacing(*tech, anchor_layer, new_layer);
    if (!spacing)
        return std::unexpected(
            PlacementError{Kind::NoSpacingRule, fmt::format("no MinSpacing rule found for layers {} / {}; pass an "
                                                            "explicit gap",
                                                            anchor_layer.debug_string(), new_layer.debug_string())});
    // A spacing above INT32_MAX is clamped rather than wrapped to a negative gap.
    return Gap{GapKind::FromAabb, static_cast<int32_t>(std::min<uint32_t>(*spacing, INT32_MAX))};
}

std::expected<geo::Shape, PlacementError> sized_rectangle(int32_t w, int32_t h) {
    if (w < 0 || h < 0)
        return std::unexpected(PlacementError{
            Kind::BadArgument, fmt::format("argument 'size': width and height must not be negative, got ({}, {})", w, h)});
    return geo::Shape(geo::Rectangle({0, 0}, {w, h}));
}

std::expected<geo::Polygon, PlacementError> enclosure_ring(const geo::AABB& b, uint32_t enclosure) {
    // The ring is widened to 64 bits first, so max.x = INT32_MAX with enclosure 1 is caught as an
    // OutOfRange error instead of wrapping.
    const int64_t e = enclosure;
    const WideBox ring{b.min.x - e, b.min.y - e, b.max.x + e, b.max.y + e};
    if (auto err = outside_coordinates(ring, "argument 'enclosure': the outer rectangle")) return std::unexpected(*err);
    const auto x0 = static_cast<int32_t>(ring.min_x), y0 = static_cast<int32_t>(ring.min_y);
    const auto x1 = static_cast<int32_t>(ring.max_x), y1 = static_cast<int32_t>(ring.max_y);
    return geo::Polygon(std::vector<geo::Vertex>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

std::expected<geo::Direction, PlacementError> travel_direction(double dx, double dy) {
    // dx is checked before dy, so when neither is finite the message names dx.
    for (const auto& [name, v] : {std::pair{"dx", dx}, std::pair{"dy", dy}})
        if (!std::isfinite(v))
            return std::unexpected(PlacementError{
                Kind::BadArgument, fmt::format("argument '{}': a direction must be finite, got {}", name,
                                               std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf")});
    // The >= sends ties to x: (3, -3) gives PosX, (-1, 2) gives PosY, and (0, 0) gives PosX.
    if (std::fabs(dx) >= std::fabs(dy)) return dx >= 0 ? geo::Direction::PosX : geo::Direction::NegX;
    return dy >= 0 ? geo::Direction::PosY : geo::Direction::NegY;
}

}  // namespace qel::placement
