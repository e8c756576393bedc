#pragma once
// Merging blocks back into polygons and repairing minimum-width violations
// by editing the blocks: a block that shares area with a violation region is
// dropped (a triangle) or replaced by smaller grid-aligned squares and half-
// square triangles that avoid the region (a square), and the blocks are
// merged again.
//
// Two users: the prune pass, before the first merge, for the narrow parts of
// the target itself, and the repair loop, round after round, for the narrow
// parts of the merged result. They differ only in how a finest square is
// replaced: the repair keeps every covered half-square that avoids the
// region (up to four, overlapping; the next merge unites them), the prune
// keeps the better diagonal pair (pick_axis_aligned_pair).
//
// Blocks are looked up through the shared spatial index, so a fix reads only
// the blocks near its region; the list order is that of a full rescan.
#include <cstdint>
#include <vector>

#include "legalize/block_store.hpp"
#include "legalize/blocks.hpp"
#include "legalize/config.hpp"
#include "legalize/prepared_target.hpp"

namespace qel::legalize {

inline constexpr size_t kMergeChunk = 2000;

// Union of the blocks (non-zero fill); every contour of the result (holes
// too) is one polygon. A block with fewer than 3 vertices or a non-finite
// coordinate is an internal defect (InternalError carrying the rendered
// BooleanError, its index counted within the list, or within its chunk of
// 2000 when there are more). The outline comes from edge cancellation
// (tile_union.hpp), which gives the same region as the boolean procedure
// below without its cost on many touching tiles.
std::vector<PolygonF64> merge_blocks(const Blocks& blocks);
// The boolean procedure: the blocks united in chunks of 2000 whose pieces
// are united once more when there are more than 2000 blocks. No checks.
std::vector<PolygonF64> merge_blocks_by_boolean(const Blocks& blocks);
// The union of the blocks intersected with the target: blocks inside it
// are kept whole, blocks outside dropped, and only the blocks its outline
// runs through are clipped.
std::vector<PolygonF64> merge_and_clip(const Blocks& blocks, const PreparedTarget& target);

enum class FixMode { Repair, Prune };

struct FixResult {
    Blocks blocks;
    bool changed = false;
};

// One fix: every block that shares area with the violation is replaced in
// place by what it becomes; `changed` tells whether any was.
FixResult apply_fix(Blocks blocks, const PolygonF64& violation, const PreparedTarget& target,
                    const LegalizeConfig& config, FixMode mode);
// The same on the indexed list, reading only the blocks near the violation
// (what the loops below use). Returns `changed`.
bool apply_fix(BlockStore& store, const PolygonF64& violation, const PreparedTarget& target,
               const LegalizeConfig& config, FixMode mode);

// The pieces a square block (integer box (x, y)-(x + s, y + s)) that shares
// area with the violation becomes.
Blocks replace_square(double x, double y, double s, const PolygonF64& violation, const PreparedTarget& target,
                      const LegalizeConfig& config, FixMode mode);

// w == 0 or a target without width violations: the blocks unchanged.
// Otherwise the violation regions of the target are grouped by overlap and
// the largest of each group is fixed (prune mode), group after group.
Blocks prune_blocks_for_target_violations(Blocks blocks, const PreparedTarget& target, uint32_t w,
                                          const LegalizeConfig& config);

// Rounds of: find the violations of the result, fix each (repair mode),
// merge and clip again. Stops when there are none, when a round changes no
// block, after max_iterations rounds, or (with a line on standard error)
// when the blocks outnumber the safety limit. Returns the last result; an
// empty sequence when the blocks or the merge came out empty.
std::vector<PolygonF64> repair_violations(Blocks blocks, std::vector<PolygonF64> merged, const PreparedTarget& target,
                                          uint32_t w, const LegalizeConfig& config);

}  // namespace qel::legalize
