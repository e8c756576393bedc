// Vertex, Rectangle, Polygon, Path and Shape. Every object owns its engine
// value; getters return new objects holding copies.
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "bind/class.hpp"
#include "classes.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "geo/shape.hpp"
#include "geo/vertex.hpp"

namespace qel::python {

using geo::EndStyle;
using geo::Path;
using geo::Polygon;
using geo::Rectangle;
using geo::Shape;
using geo::Vertex;

// Coordinates are int32, matching the engine's Vertex fields.
PyTypeObject* make_vertex_class() {
    return bind::Class<Vertex>("Vertex", "Represents a 2D point with integer coordinates.")
        .constructor<[](int32_t x, int32_t y) { return Vertex{x, y}; }>("x, y")
        .getter<[](const Vertex& v) { return v.x; }>("x")
        .getter<[](const Vertex& v) { return v.y; }>("y")
        .build();
}

PyTypeObject* make_rectangle_class() {
    // Rectangle has no Python constructor; scripts obtain one from Shape.rectangle, Shape.rect or
    // get_rectangle.
    return bind::Class<Rectangle>("Rectangle")
        .getter<[](const Rectangle& r) { return r.lower_left; }>("lower_left")
        .getter<[](const Rectangle& r) { return r.upper_right; }>("upper_right")
        .build();
}

PyTypeObject* make_polygon_class() {
    // The vertices are taken in the order given.
    return bind::Class<Polygon>("Polygon")
        .constructor<[](std::vector<Vertex> vertices) { return Polygon(std::move(vertices)); }>("vertices")
        .static_method<[](int32_t w, int32_t h) { return Polygon(std::vector<Vertex>{{0, 0}, {w, 0}, {w, h}, {0, h}}); }>(
            "rect", "w, h",
            "CCW axis-aligned rectangle of width `w` and height `h`, with the lower-left corner at the local "
            "origin. The natural shape to use as a `footprint` argument in placement queries — the query then "
            "translates this footprint by its `position`.")
        .getter<[](const Polygon& p) -> const std::vector<Vertex>& { return p.vertices(); }>("vertices")
        .build();
}

PyTypeObject* make_path_class() {
    return bind::Class<Path>("Path")
        .getter<[](const Path& p) -> const std::vector<Vertex>& { return p.vertices(); }>("vertices")
        .getter<[](const Path& p) { return p.width(); }>("width")
        .getter<[](const Path& p) { return p.end_style(); }>("endstyle")
        .build();
}

PyTypeObject* make_shape_class() {
    // Each factory wraps a single geometry kind, which the is_* methods and get_* methods below
    // test and extract.
    return bind::Class<Shape>("Shape")
        .static_method<[](Vertex p1, Vertex p2) { return Shape(Rectangle(p1, p2)); }>("rectangle", "p1, p2")
        .static_method<[](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
            // The four numbers form the corners (x1, y1) and (x2, y2) and are passed on exactly as
            // Shape.rectangle would pass them.
            return Shape(Rectangle({x1, y1}, {x2, y2}));
        }>("rect", "x1, y1, x2, y2",
           "Convenience constructor: rectangle from corner coordinates `(x1, y1, x2, y2)`. Equivalent to "
           "`Shape.rectangle(Vertex(x1, y1), Vertex(x2, y2))`.")
        .static_method<[](std::vector<Vertex> points) { return Shape(Polygon(std::move(points))); }>("polygon",
                                                                                                     "points")
        .static_method<[](std::vector<Vertex> points, int32_t width, EndStyle end_style) {
            // Only a negative width is refused, and it is refused before the Path is built; zero
            // passes through. The message imitates Python's own argument errors.
            if (width < 0)
                bind::raise(PyExc_ValueError,
                            fmt::format("argument 'width': a path width must not be negative, got {}", width));
            // The points are moved into the Path, and the end style is stored as given.
            return Shape(Path(std::move(points), width, end_style));
        }>("path", "points, width, end_style")
        .method<[](const Shape& s) { return s.is_rectangle(); }>("is_rectangle")
        .method<[](const Shape& s) { return s.is_polygon(); }>("is_polygon")
        .method<[](const Shape& s) { return s.is_path(); }>("is_path")
        .method<[](const Shape& s) {
            // The held rectangle is copied out; any other kind of shape yields None, and the same
            // holds for get_polygon and get_path.
            return s.rectangle() ? std::optional<Rectangle>(*s.rectangle()) : std::nullopt;
        }>("get_rectangle")
        .method<[](const Shape& s) { return s.polygon() ? std::optional<Polygon>(*s.polygon()) : std::nullopt; }>(
            "get_polygon")
        .method<[](const Shape& s) { return s.path() ? std::optional<Path>(*s.path()) : std::nullopt; }>("get_path")
        .method<[](const Shape& s, int32_t amount) { return s.offset(amount); }>(
            "offset", "amount",
            "Offset this shape outward (positive `amount`) or inward (negative) by `amount` DBU, returning the "
            "resulting integer shapes.\n\n"
            "A `Rectangle` offsets exactly to a `Rectangle`. A `Polygon` is offset in float and rounded *outward* "
            "(`to_enclosing_polygon`) so the result fully contains the true offset — ideal for enclosure "
            "geometry. A `Path` returns an empty list. A shrink that collapses the shape also yields an empty "
            "list.")
        .build();
}

}  // namespace qel::python
