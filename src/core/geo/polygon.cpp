#include "geo/polygon.hpp"

#include "geo/rectangle.hpp"
#include "geo/triangulation.hpp"

namespace qel::geo {

bool is_convex_vertex_list(std::span<const Vertex> v) {
    const size_t n = v.size();
    if (n <= 3) return true;
    int sign = 0;
    for (size_t j = 1; j <= n; ++j) {
        const Vertex p = v[j - 1], c = v[j % n], nx = v[(j + 1) % n];
        const int64_t k = (int64_t{c.x} - p.x) * (int64_t{nx.y} - c.y) - (int64_t{c.y} - p.y) * (int64_t{nx.x} - c.x);
        if (k == 0) continue;
        const int s = k > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

Polygon::Polygon(std::vector<Vertex> vertices) : vertices_(std::move(vertices)) {
    aabb_ = AABB::from_vertices(vertices_);
    if (is_convex_vertex_list(vertices_)) {
        kind_ = PolygonKind::Convex;
        return;
    }
    kind_ = PolygonKind::Concave;
    auto pieces = std::make_shared<std::vector<Polygon>>();
    for (const Triangle& t : triangulate_polygon(vertices_))
        pieces->push_back(Polygon(std::vector<Vertex>(t.begin(), t.end())));
    pieces_ = std::move(pieces);
}

std::span<const Polygon> Polygon::pieces() const {
    if (!pieces_) return {};
    return *pieces_;
}

Polygon Rectangle::to_polygon() const {
    const AABB b = aabb();
    return Polygon(std::vector<Vertex>{{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}});
}

}  // namespace qel::geo
