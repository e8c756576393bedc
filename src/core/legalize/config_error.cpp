/*
 * Formats a NotPowerOfTwoMultiple with its name, grid, value and nearest valid size, leaving the
 * stored multiples unprinted; any other error gets the fixed zero-width text.
 */
#include "legalize/config_error.hpp"

#include <fmt/format.h>

namespace qel::legalize {

std::string LegalizeConfigError::message() const {
    if (const auto* e = std::get_if<NotPowerOfTwoMultiple>(&value_))
        return fmt::format("{} must be grid_size * 2^n (grid_size={}), got {} \u2014 nearest valid value is {}", e->name,
                           e->grid, e->value, e->nearest);
    return "min_width must be greater than zero";
}

}  // namespace qel::legalize
