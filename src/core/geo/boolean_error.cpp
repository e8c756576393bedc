/*
 * Renders a BooleanError's message, code and help for whichever of its two alternatives it holds.
 * Each method tests for DegeneratePolygon first; since the variant has only two alternatives,
 * anything else is InvalidFloat, read with std::get.
 */
#include "geo/boolean_error.hpp"

#include <fmt/format.h>

namespace qel::geo {

std::string BooleanError::message() const {
    if (const auto* d = std::get_if<DegeneratePolygon>(&value_))
        return fmt::format(
            "integer boolean operation received a degenerate polygon: shape {} has {} vertices (minimum 3)",
            d->shape_index, d->vertex_count);
    // Only InvalidFloat remains here, so std::get cannot throw.
    const auto& f = std::get<InvalidFloat>(value_);
    return fmt::format("float boolean operation received a non-finite coordinate (NaN or ±∞) in shape {}",
                       f.shape_index);
}

// The code strings name the failure kind alone; the index appears only in the message and help.
std::string BooleanError::code() const {
    return std::holds_alternative<DegeneratePolygon>(value_) ? "geo::boolean::degenerate_polygon"
                                                             : "geo::boolean::invalid_float";
}

std::string BooleanError::help() const {
    // Positional arguments let the shape index appear twice in the text while being passed once.
    if (const auto* d = std::get_if<DegeneratePolygon>(&value_))
        return fmt::format(
            "Polygon at index {0} has only {1} vertices.\n\n"
            "A valid polygon requires at least 3 vertices. This can happen when an upstream operation "
            "(offset, clip, or quadtree decomposition) reduces a polygon to a line or point. Inspect the "
            "geometry that produced shape {0}.",
            d->shape_index, d->vertex_count);
    const auto& f = std::get<InvalidFloat>(value_);
    return fmt::format(
        "All float coordinates must be finite. Shape {0} contains NaN or ±∞.\n\n"
        "This usually means the shape was produced by an intermediate computation (offset, stroke, or "
        "prior boolean) that encountered a degenerate input — for example, a zero-length path segment or "
        "an extremely acute angle. Check the geometry that produced shape {0}.",
        f.shape_index);
}

}  // namespace qel::geo
