#pragma once
// Integer polygon booleans (non-zero fill, see clipper_adapter.hpp). Every
// contour of a result, holes included, is one separate Polygon.
#include <expected>
#include <span>
#include <vector>

#include "geo/boolean_error.hpp"
#include "geo/clipper_adapter.hpp"
#include "geo/polygon.hpp"

namespace qel::geo {

using clipper::BoolOp;

// No validation; contours of fewer than 3 points take no part.
std::vector<Polygon> run_int(std::vector<std::vector<Vertex>> subject, std::vector<std::vector<Vertex>> clip,
                             BoolOp op);

// subject minus clip; with an empty clip list, the union of the subject.
// An empty subject gives an empty result without looking at the clip list.
std::expected<std::vector<Polygon>, BooleanError> difference(std::span<const Polygon> subject,
                                                             std::span<const Polygon> clip);

}  // namespace qel::geo
