#include "geo/polygon.hpp"

#include "geo/contour_clean.hpp"
#include "geo/rectangle.hpp"
#include "geo/triangulation.hpp"

namespace qel::geo {

// The data of every concave polygon (and of no other): it also holds the
// handles of its pieces, which pieces() spans. The pieces' own data live in
// one separate array shared by those handles, so a piece copied out of
// pieces() stays valid on its own, and no handle refers back to the data
// that holds it (which would be a reference cycle).
//
// The pieces are computed on first use. Polygons are shared read-only
// between copies, so the cache is mutable; the engine runs on one thread
// (the interpreter lock is never released), so filling it needs no lock.
struct Polygon::ConcaveData : Data {
    mutable std::vector<Polygon> pieces;
    mutable bool triangulated = false;
};

// Constant-initialised, so it is usable from any static initialiser.
constinit const Polygon::Data Polygon::kEmpty{};

bool is_convex_vertex_list(std::span<const Vertex> v) {
    const size_t n = v.size();
    if (n <= 3) return true;
    int sign = 0;
    for (size_t j = 1; j <= n; ++j) {
        const Vertex p = v[j - 1], c = v[j % n], nx = v[(j + 1) % n];
        const __int128 k = exact_cross(p, c, nx);
        if (k == 0) continue;
        const int s = k > 0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

Polygon::Polygon(std::vector<Vertex> vertices) {
    const AABB box = AABB::from_vertices(vertices);
    if (is_convex_vertex_list(vertices)) {
        auto d = std::make_shared<Data>();
        d->vertices = std::move(vertices);
        d->aabb = box;
        d_ = std::move(d);
        return;
    }
    auto d = std::make_shared<ConcaveData>();
    d->vertices = std::move(vertices);
    d->aabb = box;
    d->kind = PolygonKind::Concave;
    d_ = std::move(d);
}

std::span<const Polygon> Polygon::pieces() const {
    if (kind() != PolygonKind::Concave) return {};
    const ConcaveData& d = static_cast<const ConcaveData&>(*d_);
    if (!d.triangulated) {
        d.triangulated = true;
        const std::vector<Triangle> triangles = triangulate_polygon(d.vertices);
        if (!triangles.empty()) {
            const std::shared_ptr<Data[]> store = std::make_shared<Data[]>(triangles.size());
            d.pieces.reserve(triangles.size());
            for (size_t i = 0; i < triangles.size(); ++i) {
                Data& piece = store[i];
                piece.vertices.assign(triangles[i].begin(), triangles[i].end());
                piece.aabb = AABB::from_vertices(piece.vertices);
                piece.kind = PolygonKind::Convex;  // three vertices always are
                d.pieces.push_back(Polygon(FromData{}, std::shared_ptr<const Data>(store, &piece)));
            }
        }
    }
    return d.pieces;
}

bool Polygon::has_pieces() const {
    return kind() == PolygonKind::Concave && static_cast<const ConcaveData&>(*d_).triangulated;
}

Polygon Rectangle::to_polygon() const {
    const AABB b = aabb();
    return Polygon(std::vector<Vertex>{{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}});
}

}  // namespace qel::geo
