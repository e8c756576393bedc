#include "io/techfile/units.hpp"

#include <cmath>
#include <fmt/format.h>

#include "util/number_format.hpp"
#include "util/saturate.hpp"

namespace qel::io::techfile {
namespace {

// Accepts v when it is within 0.001 of a whole number (NaN and infinities
// never are); the whole number is rounded half away from zero.
bool whole(double v, double& rounded) {
    rounded = std::round(v);
    return std::fabs(v - rounded) <= 0.001;
}

}  // namespace

std::expected<std::uint32_t, std::string> length_to_dbu(double um) {
    const double v = um * kDbuPerUm;
    double r = 0;
    if (!whole(v, r))
        return std::unexpected(fmt::format(
            "length {} µm does not convert to a whole number of DBU (got {:.4f}, expected integer)",
            util::shortest_decimal(um), v));
    return util::saturate_u32(r);
}

std::expected<std::uint64_t, std::string> area_to_dbu2(double um2) {
    const double v = um2 * kDbuPerUm * kDbuPerUm;
    double r = 0;
    if (!whole(v, r))
        return std::unexpected(fmt::format(
            "area {} µm² does not convert to a whole number of DBU² (got {:.4f}, expected integer)",
            util::shortest_decimal(um2), v));
    return util::saturate_u64(r);
}

}  // namespace qel::io::techfile
