#pragma once
// Float polygon booleans (non-zero fill; coordinates pass through the fixed
// scale documented in clipper_adapter.hpp). Every contour of a result, holes
// included, is one separate PolygonF64 (box not yet computed).
#include <expected>
#include <span>
#include <vector>

#include "geo/boolean_error.hpp"
#include "geo/clipper_adapter.hpp"
#include "geo/polygon_f64.hpp"

namespace qel::geo {

using clipper::BoolOp;

// No validation; contours of fewer than 3 points take no part.
std::vector<PolygonF64> run_f64(std::vector<std::vector<Vector2>> subject, std::vector<std::vector<Vector2>> clip,
                                BoolOp op);

// Validation, per polygon in list order, subject list first: vertex count
// (DegeneratePolygon), then each coordinate x before y (InvalidFloat).
std::expected<std::vector<PolygonF64>, BooleanError> difference_f64(std::span<const PolygonF64> subject,
                                                                    std::span<const PolygonF64> clip);
// Either list empty: empty result, nothing validated.
std::expected<std::vector<PolygonF64>, BooleanError> intersection_f64(std::span<const PolygonF64> a,
                                                                      std::span<const PolygonF64> b);

// True when the two polygons share positive area (edge or point contact is
// not overlap). Boxes are compared first; no validation.
bool polygons_overlap_f64(const PolygonF64& a, const PolygonF64& b);

}  // namespace qel::geo
