#include "geo/shape.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace qel::geo {

AABB Shape::aabb() const {
    return std::visit([](const auto& s) -> AABB { return s.aabb(); }, value_);
}

Polygon Shape::to_polygon() const {
    if (const Rectangle* r = rectangle()) return r->to_polygon();
    if (const Polygon* p = polygon()) return *p;
    return Rectangle(path()->aabb().min, path()->aabb().max).to_polygon();
}

std::vector<PolygonF64> Shape::to_polygon_f64s() const {
    if (const Rectangle* r = rectangle()) return {PolygonF64::from_rectangle(*r)};
    if (const Polygon* p = polygon()) return {PolygonF64::from_polygon(*p)};
    return path()->segment_polygons();
}

Shape Shape::transform(const Translate& t) const {
    if (const Rectangle* r = rectangle()) {
        const Vertex a = t.apply(r->aabb().min), b = t.apply(r->aabb().max);
        return Rectangle({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
    }
    // Polygons and paths are immutable, so the identity placement (common:
    // a child placed at the origin) shares the data instead of copying it.
    if (t == Translate{}) return *this;
    const auto map_all = [&](const std::vector<Vertex>& in) {
        std::vector<Vertex> out;
        out.reserve(in.size());
        for (Vertex v : in) out.push_back(t.apply(v));
        return out;
    };
    if (const Polygon* p = polygon()) {
        // Read in place: a polygon in its box form is not expanded for this,
        // and its image (again a box) is built without a heap buffer.
        const std::size_t n = p->vertex_count();
        if (p->is_box_form()) {
            std::array<Vertex, 5> out{};
            for (std::size_t i = 0; i < n; ++i) out[i] = t.apply(p->vertex(i));
            return Polygon(std::span<const Vertex>(out.data(), n));
        }
        return Polygon(map_all(p->vertices()));
    }
    const Path& path_ = *path();
    return Path(map_all(path_.vertices()), path_.width(), path_.end_style());
}

}  // namespace qel::geo
