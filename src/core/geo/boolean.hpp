#pragma once
// Integer polygon booleans (non-zero fill, see clipper_adapter.hpp). Every
// contour of a result, holes included, is one separate Polygon.
#include <expected>
#include <span>
#include <type_traits>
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

// What the integer and float booleans share, whatever the coordinates.
// The vertex lists of the polygons, in order.
template <class Poly>
auto contours_of(std::span<const Poly> polys) {
    std::vector<std::remove_cvref_t<decltype(polys[0].vertices())>> out;
    out.reserve(polys.size());
    for (const Poly& p : polys) out.push_back(p.vertices());
    return out;
}
// Every contour of an overlay result as a polygon of its own (`extra`:
// what the polygon's constructor takes after the vertices).
template <class Poly, class Contours, class... Extra>
std::vector<Poly> polygons_of(Contours&& contours, Extra... extra) {
    std::vector<Poly> out;
    out.reserve(contours.size());
    for (auto& c : contours) out.emplace_back(std::move(c), extra...);
    return out;
}
// The difference above: `check` validates one list (an error or nothing),
// `run` is run_int or run_f64.
template <class Poly, class Check, class Run>
std::expected<std::vector<Poly>, BooleanError> checked_difference(std::span<const Poly> subject,
                                                                  std::span<const Poly> clip, Check check, Run run) {
    if (subject.empty()) return std::vector<Poly>{};
    if (auto e = check(subject)) return std::unexpected(*e);
    if (clip.empty()) return run(contours_of(subject), {}, BoolOp::UnionSubject);
    if (auto e = check(clip)) return std::unexpected(*e);
    return run(contours_of(subject), contours_of(clip), BoolOp::Difference);
}

}  // namespace qel::geo
