/*
 * Builds the four half-square triangles of a square as corner triples, then wraps each one as an
 * Unclassified block.
 */
#include "legalize/blocks.hpp"

namespace qel::legalize {

std::array<LeafTriangle, 4> leaf_triangle_points(double x, double y, double s) {
    const Vector2 ll{x, y}, lr{x + s, y}, ur{x + s, y + s}, ul{x, y + s};
    // T1/T2 split the square along the LL-UR diagonal and T3/T4 along LR-UL. Every triple is
    // counter-clockwise, like square_points.
    return {LeafTriangle{ll, lr, ur}, LeafTriangle{ur, ul, ll}, LeafTriangle{lr, ur, ul}, LeafTriangle{ll, lr, ul}};
}

PolygonF64 triangle_block(const LeafTriangle& t) {
    return PolygonF64({t.begin(), t.end()}, geo::PolygonKind::Unclassified);
}

std::array<PolygonF64, 4> make_leaf_triangles(double x, double y, double s) {
    const auto t = leaf_triangle_points(x, y, s);
    return {triangle_block(t[0]), triangle_block(t[1]), triangle_block(t[2]), triangle_block(t[3])};
}

}  // namespace qel::legalize
