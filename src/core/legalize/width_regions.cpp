// Interim: the minimum-width detector is not in this tree yet. Until it is,
// asking for width regions is an internal error rather than a silent "no
// violations". Replaced by the calls into drc/checks/min_width.
#include "legalize/width_regions.hpp"

#include "errors/internal_error.hpp"

namespace qel::legalize {

std::vector<geo::PolygonF64> target_width_regions(const geo::PolygonF64&, uint32_t) {
    throw InternalError("legalize: the minimum-width detector is not available in this build");
}
std::vector<geo::PolygonF64> result_width_regions(std::span<const geo::PolygonF64>, uint32_t) {
    throw InternalError("legalize: the minimum-width detector is not available in this build");
}
std::vector<std::vector<size_t>> group_regions(std::span<const geo::PolygonF64>) {
    throw InternalError("legalize: region grouping is not available in this build");
}

}  // namespace qel::legalize
