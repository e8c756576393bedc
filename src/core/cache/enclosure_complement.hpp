#pragma once
// Where an inner layer's shapes may not go because an outer layer must
// enclose them by a margin: the outer layer's box grown by the margin,
// minus the places where an inner shape is enclosed deeply enough, which
// are the union of the outer shapes shrunk by the margin (the union first,
// so that outer metal drawn as abutting rectangles counts as one piece, and
// a ring of metal keeps its hole).
//
// That difference is a ring around each shrunk outer piece: its inside is
// exactly where inner shapes belong. A boolean operation returns a ring as
// an outer contour plus a hole contour, and a hole contour kept as a shape
// of its own would fill the inside and forbid it. So the complement is
// returned as hole-free pieces (the grown box is tiled so that no tile
// holds a hole), pushed into the result in order and not compacted
// (compaction would join them back into a ring).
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
