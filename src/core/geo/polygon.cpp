#include "geo/polygon.hpp"

#include <array>

#include "geo/contour_clean.hpp"
#include "geo/rectangle.hpp"
#include "geo/triangulation.hpp"

namespace qel::geo {

// The data of every concave polygon (and of no other): it also holds its
// pieces, which pieces() spans. Each piece is a polygon of its own (three
// vertices, its own count), so a piece copied out of pieces() stays valid on
// its own, and no handle refers back to the data that holds it (which would
// be a reference cycle).
//
// The pieces are computed on first use. Polygons are shared read-only
// between copies, so the cache is mutable; the engine runs on one thread
// (the interpreter lock is never released), so filling it needs no lock.
struct Polygon::ConcaveData : Data {
    mutable std::vector<Polygon> pieces;
    mutable bool triangulated = false;
};

void Polygon::Data::destroy(const Data* d) {
    if (d->kind == PolygonKind::Concave)
        delete static_cast<const ConcaveData*>(d);
    else
        delete d;
}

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

// ------------------------------------------------------------ box form
namespace {

// The corners of box b listed by a form (see polygon.hpp): the start corner,
// the corner one step along the first axis, the opposite corner, the last
// corner, and the start again when the form is closed.
std::array<Vertex, 5> box_corners(const AABB& b, uint8_t form, std::size_t& count) {
    const unsigned code = form - 1u;
    const bool sx = (code & 1u) != 0, sy = (code & 2u) != 0, y_first = (code & 4u) != 0;
    count = (code & 8u) != 0 ? 5 : 4;
    auto corner = [&](bool hx, bool hy) { return Vertex{hx ? b.max.x : b.min.x, hy ? b.max.y : b.min.y}; };
    const Vertex c0 = corner(sx, sy);
    const Vertex c1 = y_first ? corner(sx, !sy) : corner(!sx, sy);
    const Vertex c2 = corner(!sx, !sy);
    const Vertex c3 = y_first ? corner(!sx, sy) : corner(sx, !sy);
    return {c0, c1, c2, c3, c0};
}

}  // namespace

uint8_t Polygon::box_form_of(std::span<const Vertex> v, const AABB& b) {
    if (v.size() != 4 && v.size() != 5) return kHandle;
    if (v.size() == 5 && v[4] != v[0]) return kHandle;
    if (!(b.min.x < b.max.x && b.min.y < b.max.y)) return kHandle;
    const bool sx = v[0].x == b.max.x, sy = v[0].y == b.max.y;
    const bool y_first = v[1].x == v[0].x;
    const uint8_t form = static_cast<uint8_t>(1 + (sx ? 1 : 0) + (sy ? 2 : 0) + (y_first ? 4 : 0) +
                                              (v.size() == 5 ? 8 : 0));
    // The form is a guess from the first two points; it holds only if it
    // lists exactly these vertices.
    std::size_t count = 0;
    const std::array<Vertex, 5> c = box_corners(b, form, count);
    for (std::size_t i = 0; i < v.size(); ++i)
        if (c[i] != v[i]) return kHandle;
    return form;
}

void Polygon::make_box(const AABB& b, uint8_t form) {
    w_[0] = b.min.x;
    w_[1] = b.min.y;
    w_[2] = b.max.x;
    w_[3] = b.max.y;
    form_ = form;
}

void Polygon::make_handle(std::vector<Vertex> vertices, const AABB& box) {
    Data* d;
    if (is_convex_vertex_list(vertices)) {
        d = new Data();
    } else {
        d = new ConcaveData();
        d->kind = PolygonKind::Concave;
    }
    d->vertices = std::move(vertices);
    d->aabb = box;
    packed::store<Data>(w_, d);
    w_[2] = w_[3] = 0;
    form_ = kHandle;
}

Polygon Polygon::from_data(const Data* adopted) {
    Polygon p;
    packed::store<Data>(p.w_, adopted);
    return p;
}

// ------------------------------------------------------------ life cycle
Polygon::Polygon(std::vector<Vertex> vertices) { make(vertices, &vertices); }

Polygon::Polygon(std::span<const Vertex> vertices) { make(vertices, nullptr); }

// The box is computed once, for the form test and for either form.
void Polygon::make(std::span<const Vertex> vertices, std::vector<Vertex>* owned) {
    const AABB box = AABB::from_vertices(vertices);
    if (const uint8_t form = box_form_of(vertices, box); form != kHandle)
        make_box(box, form);
    else if (owned)
        make_handle(std::move(*owned), box);
    else
        make_handle(std::vector<Vertex>(vertices.begin(), vertices.end()), box);
}

Polygon::Polygon(const Polygon& o) : w_{o.w_[0], o.w_[1], o.w_[2], o.w_[3]}, form_(o.form_) {
    packed::retain(handle());
}

Polygon::Polygon(Polygon&& o) noexcept : w_{o.w_[0], o.w_[1], o.w_[2], o.w_[3]}, form_(o.form_) {
    o.w_[0] = o.w_[1] = o.w_[2] = o.w_[3] = 0;
    o.form_ = kHandle;
}

Polygon& Polygon::operator=(Polygon o) noexcept {
    for (int i = 0; i < 4; ++i) std::swap(w_[i], o.w_[i]);
    std::swap(form_, o.form_);
    return *this;
}

Polygon::~Polygon() {
    const Data* d = handle();
    if (packed::release(d)) Data::destroy(d);
}

// ------------------------------------------------------------ queries
const Polygon::Data& Polygon::data() const {
    if (form_ != kHandle) {
        // The list is asked for: build it once and hold it from now on
        // (every later call and every later copy shares it).
        std::size_t count = 0;
        const std::array<Vertex, 5> c = box_corners(box(), form_, count);
        auto* d = new Data();
        d->vertices.assign(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(count));
        d->aabb = box();
        packed::store<Data>(w_, d);
        w_[2] = w_[3] = 0;
        form_ = kHandle;
    }
    const Data* d = handle();
    return d ? *d : kEmpty;
}

const std::vector<Vertex>& Polygon::vertices() const { return data().vertices; }

std::size_t Polygon::vertex_count() const {
    if (form_ != kHandle) return ((form_ - 1u) & 8u) != 0 ? 5 : 4;
    const Data* d = handle();
    return d ? d->vertices.size() : 0;
}

Vertex Polygon::vertex(std::size_t i) const {
    if (form_ != kHandle) {
        std::size_t count = 0;
        return box_corners(box(), form_, count)[i];
    }
    return handle()->vertices[i];
}

void Polygon::append_vertices(std::vector<Vertex>& out) const {
    if (form_ != kHandle) {
        std::size_t count = 0;
        const std::array<Vertex, 5> c = box_corners(box(), form_, count);
        out.insert(out.end(), c.begin(), c.begin() + static_cast<std::ptrdiff_t>(count));
        return;
    }
    if (const Data* d = handle()) out.insert(out.end(), d->vertices.begin(), d->vertices.end());
}

AABB Polygon::aabb() const {
    if (form_ != kHandle) return box();
    const Data* d = handle();
    return d ? d->aabb : kEmpty.aabb;
}

PolygonKind Polygon::kind() const {
    if (form_ != kHandle) return PolygonKind::Convex;
    const Data* d = handle();
    return d ? d->kind : PolygonKind::Convex;
}

std::span<const Polygon> Polygon::pieces() const {
    if (kind() != PolygonKind::Concave) return {};
    const ConcaveData& d = static_cast<const ConcaveData&>(*handle());
    if (!d.triangulated) {
        d.triangulated = true;
        const std::vector<Triangle> triangles = triangulate_polygon(d.vertices);
        d.pieces.reserve(triangles.size());
        for (const Triangle& t : triangles) {
            auto* piece = new Data();
            piece->vertices.assign(t.begin(), t.end());
            piece->aabb = AABB::from_vertices(piece->vertices);
            piece->kind = PolygonKind::Convex;  // three vertices always are
            d.pieces.push_back(from_data(piece));
        }
    }
    return d.pieces;
}

bool Polygon::has_pieces() const {
    return kind() == PolygonKind::Concave && static_cast<const ConcaveData&>(*handle()).triangulated;
}

Polygon Rectangle::to_polygon() const {
    const AABB b = aabb();
    const std::array<Vertex, 4> corners{{{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}}};
    return Polygon(std::span<const Vertex>(corners));
}

}  // namespace qel::geo
