/*
 * Integer polygon difference: inputs are validated for vertex counts and then handed to the shared
 * checked_difference with the integer overlay.
 */
#include "geo/boolean.hpp"

namespace qel::geo {
namespace {

// Reports the first polygon with fewer than 3 vertices, with its index in the list and its vertex
// count.
std::optional<BooleanError> check_counts(std::span<const Polygon> polys) {
    for (size_t i = 0; i < polys.size(); ++i)
        if (polys[i].vertices().size() < 3)
            return BooleanError(BooleanError::DegeneratePolygon{i, polys[i].vertices().size()});
    return std::nullopt;
}

}  // namespace

std::vector<Polygon> run_int(std::vector<std::vector<Vertex>> subject, std::vector<std::vector<Vertex>> clip,
                             BoolOp op) {
    return polygons_of<Polygon>(clipper::overlay_int(subject, clip, op));
}

std::expected<std::vector<Polygon>, BooleanError> difference(std::span<const Polygon> subject,
                                                             std::span<const Polygon> clip) {
    return checked_difference(subject, clip, check_counts, run_int);
}

}  // namespace qel::geo
