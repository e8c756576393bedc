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

}  // namespace

std::expected<std::uint32_t, std::string> length_to_dbu(double um, std::string_view field) {
    const double v = um * kDbuPerUm;
    double r = 0;
    if (!whole(v, r))
        return std::unexpected(fmt::format(
            "length {} µm does not convert to a whole number of DBU (got {:.4f}, expected integer)",
            util::shortest_decimal(um), v));
    if (!(r >= 0 && r <= 4294967295.0))
        return std::unexpected(
            fmt::format("{} {} µm is outside 0..4294967295 DBU", field, util::shortest_decimal(um)));
    return static_cast<std::uint32_t>(r);
}

std::expected<std::uint64_t, std::string> area_to_dbu2(double um2, std::string_view field) {
    const double v = um2 * kDbuPerUm * kDbuPerUm;
    double r = 0;
    if (!whole(v, r))
        return std::unexpected(fmt::format(
            "area {} µm² does not convert to a whole number of DBU² (got {:.4f}, expected integer)",
            util::shortest_decimal(um2), v));
    // 2^64 is the first double above the range.
    if (!(r >= 0 && r < 18446744073709551616.0))
        return std::unexpected(
            fmt::format("{} {} µm² is outside 0..18446744073709551615 DBU²", field, util::shortest_decimal(um2)));
    return static_cast<std::uint64_t>(r);
}

}  // namespace qel::io::techfile
