#include "legalize/violation_loop.hpp"

#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "rules/drc_error.hpp"
#include "errors/internal_error.hpp"
#include "geo/boolean_f64.hpp"
#include "geo/pip.hpp"
#include "geo/predicates.hpp"
#include "legalize/block_store.hpp"
#include "legalize/tile_union.hpp"
#include "legalize/quadtree.hpp"
#include "legalize/width_regions.hpp"
#include "util/interruption.hpp"
#include "util/saturate.hpp"
#include "util/warning_sink.hpp"

namespace qel::legalize {
namespace {

constexpr double kSizeEps = 1e-9;
constexpr double kShareEps = 1e-6;

[[noreturn]] void fatal(const geo::BooleanError& e) {
    throw InternalError(fmt::format("error[{}]: {}\n\nhelp: {}", e.code(), e.message(), e.help()));
}

[[noreturn]] void fatal(const rules::DrcError& e) {
    throw InternalError(fmt::format("error[{}]: {}\n\nhelp: {}", e.code(), e.message(), e.help().value_or("")));
}

// Validates (vertex count, then finite coordinates) and unites one list;
// indices in errors count within the list.
std::vector<PolygonF64> unite(std::span<const PolygonF64> polys) {
    std::vector<std::vector<Vector2>> contours;
    contours.reserve(polys.size());
    for (size_t i = 0; i < polys.size(); ++i) {
        const auto& v = polys[i].vertices();
        if (v.size() < 3) fatal(geo::BooleanError::DegeneratePolygon{i, v.size()});
        for (const Vector2& p : v)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) fatal(geo::BooleanError::InvalidFloat{i});
        contours.push_back(v);
    }
    return geo::run_f64(std::move(contours), {}, geo::BoolOp::UnionSubject);
}

bool meets_box(double x, double y, double s, const geo::AABB& box) {
    return std::floor(x) <= box.max.x && std::ceil(x + s) >= box.min.x && std::floor(y) <= box.max.y &&
           std::ceil(y + s) >= box.min.y;
}

// The covered half-squares of a finest cell that avoid the violation (every
// one in repair mode, the better diagonal pair in prune mode). In repair
// mode a cell known to be covered skips the coverage test.
Blocks finest_replacement(double x, double y, double s, const PolygonF64& violation, const PreparedTarget& target,
                          FixMode mode, bool known_covered) {
    if (mode == FixMode::Prune) return pick_axis_aligned_pair(target, violation, x, y, s);
    Blocks out;
    for (const auto& t : leaf_triangle_points(x, y, s)) {
        if (!known_covered && !target.covers(t)) continue;
        PolygonF64 tri = triangle_block(t);
        if (!geo::polygons_overlap_f64(tri, violation)) out.push_back(std::move(tri));
    }
    return out;
}

struct Cell {
    double x, y, s;
};

// A square larger than the explode unit, refined around the violation:
// covered cells away from it stay whole at every level.
Blocks explode(double x, double y, double s, const PolygonF64& violation, const PreparedTarget& target, uint32_t unit,
               FixMode mode) {
    const uint32_t n = util::saturate_u32(std::round(s));
    const double root = nearest_valid_size(n, unit);
    const geo::AABB& box = target.box();
    Blocks out;
    std::vector<Cell> stack{{x, y, root}};
    util::InterruptPoint point(64);
    // Past the limit the caller stops anyway (see apply_fix): the pieces
    // made so far are never used.
    while (!stack.empty() && out.size() <= kBlockSafetyLimit) {
        point.step();
        const Cell c = stack.back();
        stack.pop_back();
        if (!meets_box(c.x, c.y, c.s, box)) continue;
        const auto side = target.side_of_cell(c.x, c.y, c.s);
        if (side == PreparedTarget::Side::Outside) continue;  // shares no point with the target
        const auto sq = square_points(c.x, c.y, c.s);
        const bool covered = side == PreparedTarget::Side::Inside || target.covers(sq);
        const bool finest = std::fabs(c.s - unit) < kSizeEps;
        const double h = c.s / 2;
        const auto push_children = [&] {
            stack.push_back({c.x, c.y, h});
            stack.push_back({c.x + h, c.y, h});
            stack.push_back({c.x, c.y + h, h});
            stack.push_back({c.x + h, c.y + h, h});
        };
        if (covered) {
            PolygonF64 square = square_block(c.x, c.y, c.s);
            if (!geo::polygons_overlap_f64(square, violation))
                out.push_back(std::move(square));
            else if (finest)
                for (PolygonF64& b : finest_replacement(c.x, c.y, c.s, violation, target, mode, true))
                    out.push_back(std::move(b));
            else
                push_children();
            continue;
        }
        bool shares = target.has_vertex_in(sq, kShareEps);
        for (size_t i = 0; i < sq.size() && !shares; ++i) shares = target.contains(sq[i].x, sq[i].y, kShareEps);
        if (!shares) continue;
        if (finest)
            for (PolygonF64& b : finest_replacement(c.x, c.y, c.s, violation, target, mode, false))
                out.push_back(std::move(b));
        else
            push_children();
    }
    return out;
}

// What one block that shares area with the violation becomes.
Blocks replacement_of(const PolygonF64& block, const PolygonF64& violation, const PreparedTarget& target,
                      const LegalizeConfig& config, FixMode mode) {
    if (block.vertices().size() == 3) return {};
    const geo::AABB& b = block.aabb();
    const double s = std::max(static_cast<double>(b.max.x) - b.min.x, static_cast<double>(b.max.y) - b.min.y);
    return replace_square(b.min.x, b.min.y, s, violation, target, config, mode);
}

}  // namespace

std::vector<PolygonF64> merge_blocks_by_boolean(const Blocks& blocks) {
    if (blocks.empty()) return {};
    const std::span<const PolygonF64> all(blocks);
    if (blocks.size() <= kMergeChunk) return unite(all);
    std::vector<PolygonF64> pieces;
    for (size_t first = 0; first < blocks.size(); first += kMergeChunk) {
        util::poll_interrupt();
        auto part = unite(all.subspan(first, std::min(kMergeChunk, blocks.size() - first)));
        for (PolygonF64& p : part) pieces.push_back(std::move(p));
    }
    return unite(pieces);
}

namespace {

// The checks of the boolean procedure (same errors, same indices: within
// the list, or within its chunk of 2000 when there are more blocks).
void validate_blocks(const Blocks& blocks) {
    const bool chunked = blocks.size() > kMergeChunk;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const size_t index = chunked ? i % kMergeChunk : i;
        const auto& v = blocks[i].vertices();
        if (v.size() < 3) fatal(geo::BooleanError::DegeneratePolygon{index, v.size()});
        for (const Vector2& p : v)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) fatal(geo::BooleanError::InvalidFloat{index});
    }
}

// Blocks are interior-disjoint tiles except for the half-squares of one
// finest cell, which the tiling and the repair may emit overlapping (up to
// all four); those are united per cell (the cell is their common box).
// Afterwards the tiles are interior-disjoint.
Blocks with_cells_united(Blocks tiles) {
    std::unordered_map<geo::AABB, std::vector<size_t>, geo::BoxHash> triangles_by_cell;
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].vertices().size() == 3) triangles_by_cell[tiles[i].aabb()].push_back(i);
    Blocks out;
    out.reserve(tiles.size());
    std::vector<bool> taken(tiles.size(), false);
    util::InterruptPoint point(64);
    for (auto& [box, members] : triangles_by_cell) {
        point.step();
        if (members.size() < 2) continue;
        std::vector<std::vector<Vector2>> contours;
        for (size_t i : members) {
            contours.push_back(tiles[i].vertices());
            taken[i] = true;
        }
        for (PolygonF64& p : geo::run_f64(std::move(contours), {}, geo::BoolOp::UnionSubject)) out.push_back(std::move(p));
    }
    for (size_t i = 0; i < tiles.size(); ++i)
        if (!taken[i]) out.push_back(std::move(tiles[i]));
    return out;
}

// The outline of interior-disjoint tiles by edge cancellation, or by the
// boolean procedure should the cancellation find them overlapping.
std::vector<PolygonF64> unite_disjoint(Blocks tiles) {
    if (tiles.empty()) return {};
    if (auto fast = unite_disjoint_tiles(tiles)) return std::move(*fast);
    return merge_blocks_by_boolean(tiles);
}

}  // namespace

std::vector<PolygonF64> merge_blocks(const Blocks& blocks) {
    if (blocks.empty()) return {};
    validate_blocks(blocks);
    return unite_disjoint(with_cells_united(blocks));
}

std::vector<PolygonF64> merge_and_clip(const Blocks& blocks, const PreparedTarget& target) {
    if (blocks.empty()) return {};
    validate_blocks(blocks);
    const PolygonF64& p = target.polygon();
    if (p.vertices().size() < 3) fatal(geo::BooleanError::DegeneratePolygon{0, p.vertices().size()});
    for (const Vector2& v : p.vertices())
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) fatal(geo::BooleanError::InvalidFloat{0});
    // The union clipped to the target is the union of each tile clipped to
    // it: tiles inside stay whole, tiles outside go, and only the tiles the
    // outline runs through (and the united cells, which need not be convex)
    // are clipped by the boolean engine.
    Blocks kept;
    kept.reserve(blocks.size());
    util::InterruptPoint point(64);
    for (PolygonF64& t : with_cells_united(blocks)) {
        point.step();
        const auto place = t.vertices().size() <= 4 && geo::is_convex_f64(t.vertices())
                               ? target.place_block(t.vertices())
                               : PreparedTarget::Placement::Crossed;
        switch (place) {
            case PreparedTarget::Placement::Inside: kept.push_back(std::move(t)); break;
            case PreparedTarget::Placement::Outside: break;
            case PreparedTarget::Placement::Crossed: {
                auto piece = geo::intersection_f64(std::span(&t, 1), std::span(&p, 1));
                if (!piece) fatal(piece.error());
                for (PolygonF64& q : *piece) kept.push_back(std::move(q));
                break;
            }
        }
    }
    return unite_disjoint(std::move(kept));
}

Blocks replace_square(double x, double y, double s, const PolygonF64& violation, const PreparedTarget& target,
                      const LegalizeConfig& config, FixMode mode) {
    const uint32_t unit = config.explode_unit();
    if (s <= unit + kSizeEps) return finest_replacement(x, y, s, violation, target, mode, false);
    return explode(x, y, s, violation, target, unit, mode);
}

bool apply_fix(BlockStore& store, const PolygonF64& violation, const PreparedTarget& target,
               const LegalizeConfig& config, FixMode mode) {
    bool changed = false;
    util::InterruptPoint point(64);
    for (uint32_t id : store.near(violation.aabb())) {
        point.step();
        if (!geo::polygons_overlap_f64(store.block(id), violation)) continue;
        changed = true;
        store.replace(id, replacement_of(store.block(id), violation, target, config, mode));
        // A runaway refinement: the callers stop at the limit.
        if (store.size() > kBlockSafetyLimit) break;
    }
    return changed;
}

FixResult apply_fix(Blocks blocks, const PolygonF64& violation, const PreparedTarget& target,
                    const LegalizeConfig& config, FixMode mode) {
    FixResult r;
    for (PolygonF64& b : blocks) {
        if (!geo::polygons_overlap_f64(b, violation)) {
            r.blocks.push_back(std::move(b));
            continue;
        }
        r.changed = true;
        for (PolygonF64& p : replacement_of(b, violation, target, config, mode)) r.blocks.push_back(std::move(p));
    }
    return r;
}

Blocks prune_blocks_for_target_violations(Blocks blocks, const PreparedTarget& target, uint32_t w,
                                          const LegalizeConfig& config) {
    if (w == 0) return blocks;
    const auto regions = target_width_regions(target.polygon(), w);
    if (regions.empty()) return blocks;
    std::vector<size_t> chosen;
    for (const auto& group : group_regions(regions)) {
        if (group.empty()) fatal(rules::DrcError(rules::DrcError::InternalInvariant{"group_by_overlap produced an empty group"}));
        size_t best = group[0];
        double best_area = std::fabs(regions[best].signed_area());
        for (size_t i : group) {
            const double a = std::fabs(regions[i].signed_area());
            if (a > best_area) best = i, best_area = a;
        }
        chosen.push_back(best);
    }
    BlockStore store(std::move(blocks));
    for (size_t i : chosen) {
        util::poll_interrupt();
        apply_fix(store, regions[i], target, config, FixMode::Prune);
        if (store.empty()) break;
        if (store.size() > kBlockSafetyLimit) {
            // The pruned tiling is incomplete: nothing of it can be used.
            util::warn(fmt::format("[legalize] block count {} exceeds safety limit, stopping", store.size()));
            return {};
        }
    }
    return store.to_blocks();
}

std::vector<PolygonF64> repair_violations(Blocks blocks, std::vector<PolygonF64> merged, const PreparedTarget& target,
                                          uint32_t w, const LegalizeConfig& config) {
    std::vector<PolygonF64> result = std::move(merged);
    if (config.max_iterations == 0) return result;
    BlockStore store(std::move(blocks));
    for (uint32_t round = 1;; ++round) {
        const auto violations = result_width_regions(result, w);
        if (violations.empty()) return result;
        bool changed = false;
        for (const PolygonF64& v : violations) {
            util::poll_interrupt();
            changed = apply_fix(store, v, target, config, FixMode::Repair) || changed;
            if (store.size() > kBlockSafetyLimit) break;  // reported below
        }
        if (!changed) return result;
        if (store.empty()) return {};
        if (store.size() > kBlockSafetyLimit) {
            util::warn(fmt::format("[legalize] block count {} exceeds safety limit, stopping repair early", store.size()));
            return result;
        }
        result = merge_and_clip(store.to_blocks(), target);
        if (result.empty()) return {};
        if (round == config.max_iterations) return result;
    }
}

}  // namespace qel::legalize
