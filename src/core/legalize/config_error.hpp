#pragma once
// Why a legalizer setting was refused: a size that is not the grid times a
// power of two (with the nearest valid size as a hint), or a zero minimum
// width.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qel::legalize {

class LegalizeConfigError {
public:
    struct NotPowerOfTwoMultiple {
        std::string_view name;  // "step_size" or "min_explode_size"
        uint32_t value = 0;
        uint32_t grid = 0;
        uint32_t nearest = 0;
        uint32_t grid_x2 = 0, grid_x4 = 0, grid_x8 = 0;
        friend bool operator==(const NotPowerOfTwoMultiple&, const NotPowerOfTwoMultiple&) = default;
    };
    struct ZeroMinWidth {
        friend bool operator==(const ZeroMinWidth&, const ZeroMinWidth&) = default;
    };
    using Variant = std::variant<NotPowerOfTwoMultiple, ZeroMinWidth>;

    LegalizeConfigError(NotPowerOfTwoMultiple e) : value_(e) {}
    LegalizeConfigError(ZeroMinWidth e) : value_(e) {}

    const Variant& value() const { return value_; }
    friend bool operator==(const LegalizeConfigError&, const LegalizeConfigError&) = default;

    std::string message() const;

private:
    Variant value_;
};

}  // namespace qel::legalize
