/*
 * Bounding-box helpers: the debug text of a vertex, the box of a vertex list and the box of a
 * transformed box.
 */
#include "geo/aabb.hpp"

#include <algorithm>
#include <string>

namespace qel::geo {

std::string Vertex::debug_string() const {
    return "Vertex { x: " + std::to_string(x) + ", y: " + std::to_string(y) + " }";
}

// Starting from the canonical empty box, an empty list yields that empty box.
AABB AABB::from_vertices(std::span<const Vertex> vertices) {
    AABB box;
    for (const Vertex& v : vertices) {
        box.min.x = std::min(box.min.x, v.x);
        box.min.y = std::min(box.min.y, v.y);
        box.max.x = std::max(box.max.x, v.x);
        box.max.y = std::max(box.max.y, v.y);
    }
    return box;
}

AABB AABB::transform(const Translate& t) const {
    if (is_empty()) return *this;
    // Taking all four corners keeps the result a bounding box whatever apply does to their order.
    const Vertex corners[4] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
    Vertex mapped[4];
    for (int i = 0; i < 4; ++i) mapped[i] = t.apply(corners[i]);
    return from_vertices(mapped);
}

}  // namespace qel::geo
