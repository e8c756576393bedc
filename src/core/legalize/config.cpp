/*
 * Checks and derives legalizer sizes. is_valid_size tests the grid-times-power-of-two rule and
 * nearest_valid_size snaps a size down onto it. checked_size turns a failed test into an error
 * carrying the snapped value and grid ×2, ×4, ×8 as hints. make and with_min_explode_size refuse
 * bad sizes, while from_technology never refuses: it snaps and warns.
 */
#include "legalize/config.hpp"

#include <string_view>

#include <fmt/format.h>

#include "util/warning_sink.hpp"

namespace qel::legalize {
namespace {

std::expected<uint32_t, LegalizeConfigError> checked_size(std::string_view name, uint32_t size, uint32_t grid) {
    if (is_valid_size(size, grid)) return size;
    // grid * k is computed in 64 bits and then cast, so it wraps modulo 2^32; for example, grid
    // 2^30 gives times(4) = 0.
    const auto times = [grid](uint64_t k) { return static_cast<uint32_t>(grid * k); };  // wraps like u32 maths
    return std::unexpected(LegalizeConfigError(LegalizeConfigError::NotPowerOfTwoMultiple{
        name, size, grid, nearest_valid_size(size, grid), times(2), times(4), times(8)}));
}

}  // namespace

bool is_valid_size(uint32_t size, uint32_t grid) {
    if (grid == 0 || size < grid || size % grid != 0) return false;
    const uint32_t q = size / grid;
    // q & (q - 1) clears the lowest set bit, so it is zero only for a power of two (q ≥ 1 here).
    // Example: grid 5, size 40 gives q = 8, valid; size 30 gives q = 6, invalid.
    return (q & (q - 1)) == 0;
}

uint32_t nearest_valid_size(uint32_t size, uint32_t grid) {
    if (grid == 0) return 0;
    if (size <= grid) return grid;
    uint64_t v = grid;
    while (v * 2 <= size) v *= 2;
    return static_cast<uint32_t>(v);
}

std::expected<LegalizeConfig, LegalizeConfigError> LegalizeConfig::make(uint32_t step_size, uint32_t grid_size) {
    auto step = checked_size("step_size", step_size, grid_size);
    if (!step) return std::unexpected(step.error());
    LegalizeConfig config;
    config.step_size = *step;
    config.grid_size = grid_size;
    return config;
}

std::expected<LegalizeConfig, LegalizeConfigError> LegalizeConfig::with_min_explode_size(uint32_t size) const {
    auto checked = checked_size("min_explode_size", size, grid_size);
    if (!checked) return std::unexpected(checked.error());
    LegalizeConfig copy = *this;
    copy.min_explode_size = *checked;
    return copy;
}

LegalizeConfig LegalizeConfig::from_technology(const tech::Technology& technology, ids::LayerId layer) {
    LegalizeConfig config;
    config.grid_size = technology.drc_grid_dbu();
    config.step_size = config.grid_size;
    for (const tech::RuleEntry& entry : technology.rules()) {
        // Only the first enabled MinWidth rule whose scope involves the layer is used (see the
        // break). With none, min_width stays absent and step equals grid.
        if (!entry.enabled || entry.rule.kind.tag() != rules::RuleKind::Tag::MinWidth) continue;
        if (!entry.rule.scope.involves(layer)) continue;
        const uint32_t w = entry.rule.kind.threshold();
        const uint32_t grid = config.grid_size;
        config.min_width = w;
        // With grid 0, nearest_valid_size would give 0, so the width is taken unsnapped.
        config.step_size = grid == 0 ? w : nearest_valid_size(w, grid);
        if (config.step_size != w) {
            util::warn(fmt::format(
                "[legalize] warning: step_size={} is not grid_size*2^n (grid_size={}), snapped to {}. Quadtree "
                "subdivision requires sizes of the form grid_size*2^n so that repeated halving stays grid-aligned.",
                w, grid, config.step_size));
        }
        break;
    }
    return config;
}

}  // namespace qel::legalize
