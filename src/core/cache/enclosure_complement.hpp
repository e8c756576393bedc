#pragma once
// Where an inner layer's shapes may not go because an outer layer must
// enclose them by a margin: the outer layer's box grown by the margin,
// minus the outer shapes shrunk by the margin (the places where an inner
// shape is enclosed deeply enough).
//
// That difference is a ring around each shrunk outer shape: its inside is
// exactly where inner shapes belong. A boolean operation returns a ring as
// an outer contour plus a hole contour, and a hole contour kept as a shape
// of its own would fill the inside and forbid it. So the complement is
// returned as hole-free pieces: wherever the difference has a hole, the
// clip box is cut in two through the hole and each half is subtracted
// again, until no piece has a hole. The union of the pieces is the
// difference; the pieces are pushed into the result in order and are not
// compacted (compaction would join them back into a ring).
#include <cstdint>
#include <optional>

#include "geo/aabb.hpp"
#include "geo/boundary.hpp"
#include "geo/polygon.hpp"

namespace qel::cache {

// The primary box, or the fallback box when the primary box is empty,
// grown by `margin` on every side (each coordinate saturated to 32 bits),
// as the polygon (min x, min y), (max x, min y), (max x, max y),
// (min x, max y). Absent when both boxes are empty.
std::optional<geo::Polygon> enclosure_clip_rect(const geo::AABB& primary, const geo::AABB& fallback,
                                                int32_t margin);

// The complement of the outer region with margin m (see above); absent when
// there is no clip rectangle or the difference is empty. Paths of the outer
// region allow nothing (they have no shrunk form).
std::optional<geo::Boundary> enclosure_complement(const geo::Boundary& outer, int32_t margin,
                                                  const geo::AABB& primary);

}  // namespace qel::cache
