#include "geo/path.hpp"

#include <cmath>
#include <numbers>

#include "util/saturate.hpp"

namespace qel::geo {

Path::Path(std::vector<Vertex> vertices, int32_t width, EndStyle end_style)
    : vertices_(std::move(vertices)), width_(width), end_style_(end_style) {
    aabb_ = AABB::from_vertices(vertices_);
    if (vertices_.empty()) return;
    const double f = end_style_ == EndStyle::Square ? 1.4142135623730951 : 1.0;
    const int32_t pad = util::saturate_i32(std::ceil(static_cast<double>(width_) * 0.5 * f));
    aabb_.min = {wrap_sub(aabb_.min.x, pad), wrap_sub(aabb_.min.y, pad)};
    aabb_.max = {wrap_add(aabb_.max.x, pad), wrap_add(aabb_.max.y, pad)};
}

PolygonF64 Path::create_segment_polygon(Vertex p0, Vertex p1) const {
    const double h = static_cast<double>(width_) * 0.5;
    const Vector2 a = Vector2::from(p0), b = Vector2::from(p1);
    const Vector2 d = b - a;
    const double len = std::sqrt(std::fma(d.x, d.x, d.y * d.y));
    if (len < 0.0001) {
        return PolygonF64({{a.x - h, a.y - h}, {a.x + h, a.y - h}, {a.x + h, a.y + h}, {a.x - h, a.y + h}},
                          PolygonKind::Unclassified);
    }
    const Vector2 u = d * (1.0 / len);
    const Vector2 n = Vector2{-u.y, u.x} * h;
    const Vector2 e = u * h;
    switch (end_style_) {
        case EndStyle::Butt:
            return PolygonF64({a + n, a - n, b - n, b + n}, PolygonKind::Unclassified);
        case EndStyle::Square: {
            const Vector2 s = a - e, t = b + e;
            return PolygonF64({s + n, s - n, t - n, t + n}, PolygonKind::Unclassified);
        }
        case EndStyle::Round: break;
    }
    // Round: start at a + n, sweep the start cap through the back side to
    // a - n, then the end cap from b - n through the front to b + n.
    std::vector<Vector2> out;
    out.reserve(2 * (kRoundCapSegments + 1));
    const double step = std::numbers::pi / kRoundCapSegments;
    for (int i = 0; i <= kRoundCapSegments; ++i) {
        const double t = step * i;  // rotate +n towards -e and on to -n
        out.push_back(a + n * std::cos(t) - e * std::sin(t));
    }
    for (int i = 0; i <= kRoundCapSegments; ++i) {
        const double t = step * i;  // rotate -n towards +e and on to +n
        out.push_back(b - n * std::cos(t) + e * std::sin(t));
    }
    return PolygonF64(std::move(out), PolygonKind::Unclassified);
}

std::vector<PolygonF64> Path::segment_polygons() const {
    std::vector<PolygonF64> out;
    if (vertices_.size() < 2) return out;
    out.reserve(vertices_.size() - 1);
    for (size_t i = 0; i + 1 < vertices_.size(); ++i) out.push_back(create_segment_polygon(vertices_[i], vertices_[i + 1]));
    return out;
}

}  // namespace qel::geo
