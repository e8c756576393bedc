/*
 * Turns a GjkError into text: message, code and help each branch on which of the variant's two
 * cases it holds, and render joins the three into one block headed by the code.
 */
#include "geo/gjk_error.hpp"

#include <fmt/format.h>

namespace qel::geo {

std::string GjkError::message() const {
    if (std::holds_alternative<EmptySimplex>(value_)) return "GJK simplex is empty — algorithm invariant violated";
    // With only two alternatives, anything not EmptySimplex is UnexpectedProximity, so this get
    // cannot throw.
    const auto& u = std::get<UnexpectedProximity>(value_);
    return fmt::format("unexpected proximity: expected {}, got {}", u.expected, u.actual);
}

std::string GjkError::code() const {
    return std::holds_alternative<EmptySimplex>(value_) ? "geo::gjk::empty_simplex" : "geo::gjk::unexpected_proximity";
}

std::string GjkError::help() const {
    if (std::holds_alternative<EmptySimplex>(value_))
        return "The GJK simplex must always contain at least one support point when `simplex_contains_origin` or "
               "`simplex_closest_point` is called.\n\nThis indicates a bug in the GJK implementation or a caller "
               "that passed degenerate shapes (e.g. a polygon with zero vertices).";
    const auto& u = std::get<UnexpectedProximity>(value_);
    // Arguments run actual then expected, matching the placeholder order of the text.
    return fmt::format(
        "The GJK algorithm returned `{}` but the caller expected `{}`.\n\nThis is an internal invariant violation — "
        "the shapes or algorithm state are inconsistent with what the call site requires.",
        u.actual, u.expected);
}

// An empty simplex gives a text that opens with "error[geo::gjk::empty_simplex]: GJK simplex is
// empty".
std::string GjkError::render() const { return fmt::format("error[{}]: {}\n\nhelp: {}", code(), message(), help()); }

}  // namespace qel::geo
