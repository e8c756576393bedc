#include "geo/path.hpp"

#include <cmath>
#include <numbers>

#include "util/saturate.hpp"

namespace qel::geo {

// Constant-initialised, so it is usable from any static initialiser.
constinit const Path::Data Path::kEmpty{};

Path::Path(std::vector<Vertex> vertices, int32_t width, EndStyle end_style) {
    auto* d = new Data();
    d->aabb = AABB::from_vertices(vertices);
    d->vertices = std::move(vertices);
    d->width = width;
    d->end_style = end_style;
    if (!d->vertices.empty()) {
        const double f = end_style == EndStyle::Square ? 1.4142135623730951 : 1.0;
        const int32_t pad = util::saturate_i32(std::ceil(static_cast<double>(width) * 0.5 * f));
        d->aabb.min = {wrap_sub(d->aabb.min.x, pad), wrap_sub(d->aabb.min.y, pad)};
        d->aabb.max = {wrap_add(d->aabb.max.x, pad), wrap_add(d->aabb.max.y, pad)};
    }
    d_ = PackedRef<Data>(d);
}

PolygonF64 Path::create_segment_polygon(Vertex p0, Vertex p1) const {
    const double h = static_cast<double>(width()) * 0.5;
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
    switch (end_style()) {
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
    const std::vector<Vertex>& v = vertices();
    std::vector<PolygonF64> out;
    if (v.size() < 2) return out;
    out.reserve(v.size() - 1);
    for (size_t i = 0; i + 1 < v.size(); ++i) out.push_back(create_segment_polygon(v[i], v[i + 1]));
    return out;
}

}  // namespace qel::geo
