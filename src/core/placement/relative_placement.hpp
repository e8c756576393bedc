#pragma once
// Relative placement: a new shape, or a new instance of a cell, next to an
// anchor, on one of its four sides, aligned along the other axis, at a gap
// measured from the anchor's box or from the DRC keep-out (then slid
// towards the anchor until it stops the gap short of the first forbidden
// contact). A position the cached rules reject is refused and the target
// cell is left unchanged.
//
// Placement arithmetic is exact (64 bits): a request whose object would
// leave the 32-bit coordinates, or a negative gap that would carry it past
// the anchor's far side, is an error (placement_error.hpp), never a clamped
// or wrapped position.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "geo/aabb.hpp"
#include "geo/shape.hpp"
#include "geo/translate.hpp"
#include "library/cell.hpp"
#include "ids/cell_id.hpp"
#include "library/instance.hpp"
#include "ids/layer_id.hpp"
#include "library/library.hpp"
#include "placement/anchor.hpp"
#include "placement/placement_error.hpp"
#include "placement/side.hpp"

namespace qel::placement {

enum class GapKind : uint8_t { FromAabb = 0, FromDrc = 1 };
// Centred, low edges aligned, high edges aligned.
enum class Align : uint8_t { Center = 0, Start = 1, End = 2 };

struct Placement {
    Anchor anchor;
    GapKind gap_kind = GapKind::FromAabb;
    int32_t gap = 0;
    Align align = Align::Center;
    Side side = Side::Right;

    // The R0 translation that puts a box `child` on the side, `gap` from the
    // anchor's box (whatever the gap kind), aligned (centring truncates
    // towards zero). Errors: a gap below minus the anchor's extent along the
    // side's axis (the object would come out on the far side), a placed box
    // or translation beyond the 32-bit coordinates.
    std::expected<geo::Translate, PlacementError> place_aabb(const geo::AABB& child) const;
};

// A placement's outcome: an error for a request that cannot be carried out,
// otherwise the placed object, or nothing when the cached rules refuse the
// position.
template <class T>
using Placed = std::expected<std::optional<T>, PlacementError>;

// Places `shape` (in its own coordinates) on `layer` of the cell. A
// DRC-kind gap slides it towards the anchor by the cell's forbidden regions
// on that layer. On success the placed shape is added to the cell (no
// check, no cache update) and returned; nothing when the final position is
// illegal.
Placed<geo::Shape> place_shape(library::Cell& cell, ids::LayerId layer, const geo::Shape& shape,
                                      const Placement& p);

// Places an instance of the library's cell `child` into `parent`. The box
// placed is the child's keep-out box (cell_boundary); a child missing from
// the library or with an empty keep-out gives nothing. A DRC-kind gap
// against an anchor with keep-outs slides the child until each of its
// layers keeps the largest spacing any rule demands from each anchor layer
// (the smallest such slide wins). On success the instance is added to the
// parent (Cell::add_instance) and returned; nothing when a child shape
// would be illegal there.
Placed<library::Instance> place_instance(library::Cell& parent, const library::Library& library,
                                                ids::CellId child, std::string name, const Placement& p);

}  // namespace qel::placement
