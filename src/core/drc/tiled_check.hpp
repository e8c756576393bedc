#pragma once
// run_drc over tiles, on several threads, with exactly run_drc's findings.
//
// The checks are local (width, area and enclosure judge whole islands of
// touching shapes, spacing pairs islands or shapes closer than its
// threshold, grid and angle look at one shape), so a finding depends only on
// geometry near it. With d the largest threshold of the technology's
// rules and h = d + 1 (the halo), a tile whose core is the half-open box
// [x0, x1) x [y0, y1) checks:
//   - every cluster of shapes whose boxes touch (transitively, across the
//     datatypes of a layer number: a superset of every check's island)
//     coming within h of the core (the primary clusters), whole;
//   - every cluster coming within h of a primary cluster, whole (what an
//     island's enclosure or spacing reads around it).
// Each finding has an anchor, the lower-left corner of its geometry's box;
// a tile keeps the findings anchored in its core, and the cores partition
// the plane (the outer tiles reach to infinity), so each finding is reported
// once. A finding's anchor lies inside its island or within d of every
// island or shape it reads, so all of them are in the tile, whole, in the
// cell's order: the tile computes it exactly as the whole cell does.
//
// Tiles serve the classic reading of the rules; under the foundry reading
// the cell is always checked in one piece (on one thread). Without a
// forced tile size the cell is also checked in one piece when it is
// small (under kShapesPerTile shapes on one thread) or when one cluster
// holds a quarter of its shapes (every tile would check that island whole).
//
// Each tile is checked in a cell with the same layer map (same keys, same
// iteration order: the checks gather datatypes in that order) holding the
// tile's shapes in their original order. The result is sorted as
// check_design sorts (sort_violations); it equals the sorted run_drc result.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "drc/tile_plan.hpp"
#include "library/cell.hpp"
#include "rules/drc_result.hpp"
#include "tech/technology.hpp"

namespace qel::drc {

// Shared with the caller while checks run (one or several in a row): each
// check adds its tiles to `total` before its first tile starts, `done`
// counts finished tiles, and setting `stop` ends the run after the tiles in
// progress (the result is then the text "interrupted").
struct TileRun {
    std::atomic<std::size_t> total{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stop{false};
};

std::expected<rules::DrcResult, std::string> tiled_drc(const library::Cell& cell, const tech::Technology& tech,
                                                       const TileOptions& options, TileRun* run = nullptr);

}  // namespace qel::drc
