#include "io/techfile/units.hpp"

#include <cmath>
#include <fmt/format.h>

#include "util/number_format.hpp"

namespace qel::io::techfile {
namespace {

// Accepts v when it is within 0.001 of a whole number (NaN and infinities
// never are); the whole number is rounded half away from zero.
bool whole(double v, double& rounded) {
    rounded = std::round(v);
    return std::fabs(v - rounded) <= 0.001;
}

// "0.5 µm" at the classic scale or with a 1 µm user unit, "0.5 × 0.2 µm"
// with another user unit; `squared` for areas.
std::string value_text(double value, const UnitScale& scale, bool squared) {
    const char* unit = squared ? "µm²" : "µm";
    if (scale.user_unit_um == 1.0) return fmt::format("{} {}", util::shortest_decimal(value), unit);
    if (squared)
        return fmt::format("{} × ({} µm)²", util::shortest_decimal(value), util::shortest_decimal(scale.user_unit_um));
    return fmt::format("{} × {} µm", util::shortest_decimal(value), util::shortest_decimal(scale.user_unit_um));
}

// " at 2000 DBU per µm" unless the scale is the classic one.
std::string scale_text(const UnitScale& scale) {
    if (scale.dbu_per_um == kDbuPerUm) return {};
    return fmt::format(" at {} DBU per µm", util::shortest_decimal(scale.dbu_per_um));
}

}  // namespace

std::expected<std::uint32_t, std::string> length_to_dbu(double um, std::string_view field) {
    return length_to_dbu(um, field, UnitScale{});
}

std::expected<std::uint64_t, std::string> area_to_dbu2(double um2, std::string_view field) {
    return area_to_dbu2(um2, field, UnitScale{});
}

std::expected<std::uint32_t, std::string> length_to_dbu(double value, std::string_view field, UnitScale scale) {
    const double v = value * scale.user_unit_um * scale.dbu_per_um;
    double r = 0;
    if (!whole(v, r))
        return std::unexpected(fmt::format("length {} does not convert to a whole number of DBU{} (got {:.4f}, expected integer)",
                                           value_text(value, scale, false), scale_text(scale), v));
    if (!(r >= 0 && r <= 4294967295.0))
        return std::unexpected(fmt::format("{} {} is outside 0..4294967295 DBU{}", field,
                                           value_text(value, scale, false), scale_text(scale)));
    return static_cast<std::uint32_t>(r);
}

std::expected<std::uint64_t, std::string> area_to_dbu2(double value, std::string_view field, UnitScale scale) {
    const double per_unit = scale.user_unit_um * scale.dbu_per_um;
    const double v = value * per_unit * per_unit;
    double r = 0;
    if (!whole(v, r))
        return std::unexpected(fmt::format("area {} does not convert to a whole number of DBU²{} (got {:.4f}, expected integer)",
                                           value_text(value, scale, true), scale_text(scale), v));
    // 2^64 is the first double above the range.
    if (!(r >= 0 && r < 18446744073709551616.0))
        return std::unexpected(fmt::format("{} {} is outside 0..18446744073709551615 DBU²{}", field,
                                           value_text(value, scale, true), scale_text(scale)));
    return static_cast<std::uint64_t>(r);
}

}  // namespace qel::io::techfile
