/*
 * Holds a floating-point point or displacement with the usual vector arithmetic, scaling by a
 * scalar on either side, and dot and cross products; from() turns an integer Vertex into one.
 */
#pragma once
// The floating-point point of float geometry (booleans, offsets, DRC
// measurements, legalizer tiles). A Vertex converts to it exactly.
#include <cmath>

#include "geo/vertex.hpp"

namespace qel::geo {

struct Vector2 {
    double x = 0.0;
    double y = 0.0;

    static constexpr Vector2 from(Vertex v) { return {static_cast<double>(v.x), static_cast<double>(v.y)}; }

    // Compares the doubles exactly, so -0.0 equals 0.0 and a NaN coordinate is never equal to
    // anything.
    friend bool operator==(const Vector2&, const Vector2&) = default;
    friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
    friend constexpr Vector2 operator*(Vector2 a, double s) { return {a.x * s, a.y * s}; }
    friend constexpr Vector2 operator*(double s, Vector2 a) { return {a.x * s, a.y * s}; }

    constexpr double dot(Vector2 o) const { return x * o.x + y * o.y; }
    // The z-component of the 3D cross product: positive when o turns counterclockwise from this,
    // e.g. (1,0).cross((0,1)) = 1.
    constexpr double cross(Vector2 o) const { return x * o.y - y * o.x; }
    double length() const { return std::sqrt(x * x + y * y); }
    // Gives the squared length without the square root, for comparing lengths.
    constexpr double length_squared() const { return x * x + y * y; }
};

}  // namespace qel::geo
