#pragma once
// How the tiled check cuts a cell into tiles (the reasoning is in
// drc/tiled_check.hpp): the half-open cores, the shapes each tile checks
// (its clusters and their neighbours, whole, in the cell's order) and the
// rule that gives each finding to exactly one tile. Shared by the threaded
// run (drc/tiled_check) and the tile records sent to other processes
// (drc/tile_jobs), so both check the same tiles.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/shape.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"
#include "rules/violation.hpp"
#include "tech/technology.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc {

struct TileOptions {
    // Side of a tile's core in DBU; 0 chooses one (tiles of about
    // kShapesPerTile shapes, at least 4 per worker when there are enough).
    int64_t tile_size = 0;
    // Workers checking tiles (threads, or processes of an executor); 1
    // checks them on the calling thread.
    unsigned threads = 1;
};

inline constexpr std::size_t kShapesPerTile = 20000;

inline constexpr int64_t kNegInf = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kPosInf = std::numeric_limits<int64_t>::max();

// A tile's core: half-open, kNegInf / kPosInf on the outer sides (so the
// cores partition the plane).
struct TileCore {
    int64_t x0 = kNegInf, y0 = kNegInf, x1 = kPosInf, y1 = kPosInf;
    bool owns(std::pair<double, double> anchor) const;
    friend bool operator==(const TileCore&, const TileCore&) = default;
};

// The lower-left corner of a finding's geometry box: the point whose tile
// owns the finding.
std::pair<double, double> finding_anchor(const rules::ViolationGeometry& g);

// A cell with no shapes whose layer map iterates `keys` in that order;
// nothing when the map does not reproduce it (the checks gather datatypes
// in map order, so a tile must keep it).
std::optional<library::Cell> layer_frame(const std::string& name, std::span<const ids::LayerId> keys);

// The halo: the largest threshold of any enabled rule, plus one.
int64_t tile_halo(const tech::Technology& tech);

class TilePlan {
public:
    TilePlan(const library::Cell& cell, const tech::Technology& tech, const TileOptions& options);

    // The cell is checked in one piece (see tiled_check.hpp for when).
    bool whole() const { return cores_.empty(); }
    // The layer map can be rebuilt in a tile (false forces whole()).
    bool reproducible() const { return frame_.has_value(); }

    const std::vector<TileCore>& cores() const { return cores_; }
    // The shapes tile t checks: shape numbers (the cell's layers in map
    // order, each layer's shapes in order), ascending. Thread-safe.
    std::vector<uint32_t> tile_shapes(size_t t) const;

    const std::vector<ids::LayerId>& keys() const { return keys_; }
    // The layer key (index into keys()) and the shape of shape number s.
    uint32_t key_index(uint32_t s) const { return refs_[s].key; }
    const geo::Shape& shape(uint32_t s) const;
    size_t shape_count() const { return refs_.size(); }
    // The tile's cell: the layer frame holding those shapes in that order.
    // Only when reproducible().
    library::Cell tile_cell(std::span<const uint32_t> shapes) const;
    const library::Cell& frame() const { return *frame_; }

private:
    struct ShapeRef {
        uint32_t key;
        uint32_t index;
    };
    const library::Cell& cell_;
    std::vector<ids::LayerId> keys_;
    std::vector<ShapeRef> refs_;
    std::optional<library::Cell> frame_;
    std::vector<TileCore> cores_;
    int64_t halo_ = 1;
    std::vector<geo::AABB> cluster_box_;
    std::vector<std::vector<uint32_t>> members_;  // shape numbers, ascending
    util::SpatialIndex index_;
};

}  // namespace qel::drc
