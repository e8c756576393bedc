#pragma once
// The value stored on a layer: a rectangle, a polygon or a path.
//
// 24 bytes: a rectangle is held inline (16 bytes, no allocation); a polygon
// or path is a 16-byte handle to shared immutable data, so copying a shape
// (a layer keeps each one in its list and in its keep-out boundary) never
// duplicates vertices.
#include <variant>
#include <vector>

#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/rectangle.hpp"
#include "geo/translate.hpp"

namespace qel::geo {

class Proximity;

class Shape {
public:
    using Variant = std::variant<Rectangle, Polygon, Path>;

    Shape() : value_(Rectangle{}) {}
    Shape(Rectangle r) : value_(r) {}
    Shape(Polygon p) : value_(std::move(p)) {}
    Shape(Path p) : value_(std::move(p)) {}

    const Variant& value() const { return value_; }
    bool is_rectangle() const { return std::holds_alternative<Rectangle>(value_); }
    bool is_polygon() const { return std::holds_alternative<Polygon>(value_); }
    bool is_path() const { return std::holds_alternative<Path>(value_); }
    const Rectangle* rectangle() const { return std::get_if<Rectangle>(&value_); }
    const Polygon* polygon() const { return std::get_if<Polygon>(&value_); }
    const Path* path() const { return std::get_if<Path>(&value_); }

    AABB aabb() const;

    // Rectangle -> its corner polygon; polygon -> a copy. A path has no
    // integer polygon form; it gives the polygon of its (padded) box, a
    // conservative outline.
    Polygon to_polygon() const;
    // The float polygon form: one polygon for a rectangle or polygon, one
    // segment polygon per path segment.
    std::vector<PolygonF64> to_polygon_f64s() const;
    // Orientation first, translation second; rectangles stay proper.
    Shape transform(const Translate& t) const;

    // Grown (positive) or shrunk (negative) by amount DBU (geo/offset.cpp):
    // a rectangle stays a rectangle (or vanishes), a polygon is offset with
    // mitred corners and rounded outward to integers, a path gives nothing.
    std::vector<Shape> offset(int32_t amount) const;
    // Proximity of two shapes, oriented from this one to other, and the
    // overlap test (geo/shape_proximity.cpp).
    Proximity distance(const Shape& other) const;
    bool intersects(const Shape& other) const;

private:
    Variant value_;
};

}  // namespace qel::geo
