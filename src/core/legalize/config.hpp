#pragma once
// The legalizer's settings. Sizes are in DBU; the step (the quadtree's
// smallest cell) and the explode size (the finest square the repair splits
// blocks into) must be the grid times a power of two, so that halving a
// cell from the root down always lands on the grid.
#include <cstdint>
#include <expected>
#include <optional>

#include "legalize/config_error.hpp"
#include "ids/layer_id.hpp"
#include "tech/technology.hpp"

namespace qel::legalize {

struct LegalizeConfig {
    static constexpr uint32_t kMaxIterations = 200;

    std::optional<uint32_t> min_width;         // absent: no width repair
    std::optional<uint32_t> min_explode_size;  // absent: the grid size
    uint32_t max_iterations = kMaxIterations;
    uint32_t step_size = 1;
    uint32_t grid_size = 1;
    bool outward = false;  // true: the result contains the polygon; false: lies inside it

    // min_width and min_explode_size absent, inward.
    static std::expected<LegalizeConfig, LegalizeConfigError> make(uint32_t step_size, uint32_t grid_size);
    std::expected<LegalizeConfig, LegalizeConfigError> with_min_explode_size(uint32_t size) const;
    // Grid and minimum width from the technology's first enabled minimum-
    // width rule naming the layer; the step is the width snapped down to a
    // valid size (a line on standard error says so when it moved). Never
    // fails. A technology grid of 0 cannot be halved onto: the step is then
    // the width itself (or 0), and legalize_polygon collapses everything.
    static LegalizeConfig from_technology(const tech::Technology& technology, ids::LayerId layer);

    // The unit the repair refines down to.
    uint32_t explode_unit() const { return min_explode_size.value_or(grid_size); }

    friend bool operator==(const LegalizeConfig&, const LegalizeConfig&) = default;
};

// grid >= 1, size >= grid, size a multiple of grid and size / grid a power
// of two.
bool is_valid_size(uint32_t size, uint32_t grid);
// The largest valid size not above `size` (grid itself when size <= grid).
uint32_t nearest_valid_size(uint32_t size, uint32_t grid);

}  // namespace qel::legalize
