#pragma once
// What a script's placement request means where it leaves a value out, or
// gives one that cannot be taken as it is: the gap a placement takes when
// none is named, the rectangle of a sized placement, the outer rectangle of
// an enclosed insertion, and the direction of a travel query. Every value
// outside its meaning, and every result beyond the 32-bit coordinates, is
// an error naming the argument (placement_error.hpp).
#include <cstdint>
#include <expected>

#include "geo/aabb.hpp"
#include "geo/polygon.hpp"
#include "geo/proximity.hpp"
#include "geo/shape.hpp"
#include "ids/layer_id.hpp"
#include "placement/placement_error.hpp"
#include "placement/relative_placement.hpp"
#include "tech/technology.hpp"

namespace qel::placement {

// A clearance and how it is measured.
struct Gap {
    GapKind kind = GapKind::FromAabb;
    int32_t g = 0;
};

// A shape placement that names no gap keeps the largest MinSpacing between
// the anchor's layer and the new one (max_layer_spacing), measured from the
// anchor's box. Errors: no technology, no such rule.
std::expected<Gap, PlacementError> default_shape_gap(const tech::Technology* tech, ids::LayerId anchor_layer,
                                                     ids::LayerId new_layer);

// An instance placement that names no gap slides onto the anchor's keep-out.
constexpr Gap default_instance_gap() { return {GapKind::FromDrc, 0}; }

// The rectangle (0, 0)-(w, h) a sized placement puts down; a negative side
// is an error.
std::expected<geo::Shape, PlacementError> sized_rectangle(int32_t w, int32_t h);

// The rectangle around `inner` grown by `enclosure` on every side, as the
// polygon (x1-e, y1-e), (x2+e, y1-e), (x2+e, y2+e), (x1-e, y2+e); an error
// when it would leave the coordinates.
std::expected<geo::Polygon, PlacementError> enclosure_ring(const geo::AABB& inner, uint32_t enclosure);

// The axis direction (dx, dy) names: the axis of the larger of |dx| and |dy|
// (x on a tie, so (0, 0) is +x), positive unless that component is negative.
// A component that is not finite is an error.
std::expected<geo::Direction, PlacementError> travel_direction(double dx, double dy);

}  // namespace qel::placement
