#pragma once
// Proximity and overlap of shapes: convex pairs through GJK (geo/gjk.hpp),
// concave polygons through their triangle pieces, paths through one convex
// polygon per centre-line segment (Round ends: the inscribed stadium of
// geo/path.hpp). Shape::distance and Shape::intersects (declared in
// shape.hpp) dispatch to these. Every result is oriented from the first
// argument to the second.
//
// A polygon without vertices is no region at all: it is measured as nothing
// (the neutral Separated value) and intersects nothing, instead of acting as
// a point at the origin.
#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/proximity.hpp"
#include "geo/rectangle.hpp"
#include "geo/shape.hpp"

namespace qel::geo {

Proximity poly_vs_poly_distance(const Polygon& a, const Polygon& b);
Proximity rect_vs_poly_distance(const Rectangle& r, const Polygon& p);
bool poly_vs_poly_intersect(const Polygon& a, const Polygon& b);
bool rect_vs_poly_intersect(const Rectangle& r, const Polygon& p);
// Oriented from s to f; f taken as convex.
Proximity poly_f64_vs_shape_distance(const PolygonF64& f, const Shape& s);
// Both taken as convex (the DRC spacing measurement).
Proximity poly_f64_distance(const PolygonF64& a, const PolygonF64& b);

}  // namespace qel::geo
