#include "geo/polygon.hpp"

#include <array>
#include <memory>
#include <mutex>
#include <new>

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
// between copies and between threads (the checker's workers read the same
// library), so the cache is filled under a once flag: the first reader
// triangulates, any other waits for it, and `triangulated` tells
// has_pieces() without taking part in the fill.
struct Polygon::ConcaveData : Data {
    mutable std::once_flag fill;
    mutable std::vector<Polygon> pieces;
    mutable std::atomic<bool> triangulated{false};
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

// The vertex lists built for box-form polygons, by slot. A slot is taken
// and given back under the mutex; reading one needs no lock: a reader finds
// the slot in the polygon's tag (an acquire load of what the builder
// published after filling the slot), and a slot is given back only by the
// polygon that owns it, when it is destroyed.
//
// Slots live in chunks allocated on first use and never moved or freed, so
// a slot's address is stable. The table itself is never destroyed (it must
// outlive polygons held in static storage).
class PublishedLists {
public:
    static constexpr unsigned kSlotBits = 32 - 5;  // beside the form bits of the tag
    static constexpr unsigned kChunkBits = 16;
    static constexpr uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr uint32_t kChunks = 1u << (kSlotBits - kChunkBits);

    static PublishedLists& instance() {
        static PublishedLists* table = new PublishedLists();
        return *table;
    }

    // The slot now holding list (never 0). Running out of slots (2^27 lists
    // alive at once, far past any memory) is reported as running out of
    // memory.
    uint32_t add(std::vector<Vertex>* list) {
        std::lock_guard<std::mutex> lock(mutex_);
        uint32_t slot;
        if (!free_.empty()) {
            slot = free_.back();
            free_.pop_back();
        } else {
            if (next_ >= kChunks * kChunkSize) throw std::bad_alloc();
            slot = next_++;
            auto& chunk = chunks_[slot >> kChunkBits];
            if (!chunk) chunk = new std::vector<Vertex>* [kChunkSize] {};
        }
        chunks_[slot >> kChunkBits][slot & (kChunkSize - 1)] = list;
        return slot;
    }

    const std::vector<Vertex>& at(uint32_t slot) const {
        return *chunks_[slot >> kChunkBits][slot & (kChunkSize - 1)];
    }

    // Empties the slot and frees its list.
    void remove(uint32_t slot) {
        std::vector<Vertex>* list;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<Vertex>*& entry = chunks_[slot >> kChunkBits][slot & (kChunkSize - 1)];
            list = entry;
            entry = nullptr;
            free_.push_back(slot);
        }
        delete list;
    }

private:
    PublishedLists() = default;

    std::mutex mutex_;
    std::vector<uint32_t> free_;
    uint32_t next_ = 1;  // slot 0 means "no list"
    std::vector<Vertex>** chunks_[kChunks] = {};
};

uint32_t slot_of(uint32_t tag, unsigned form_bits) { return tag >> form_bits; }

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
    tag_.store(form, std::memory_order_relaxed);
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
    tag_.store(kHandle, std::memory_order_relaxed);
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

// A copy takes the form, not the source's built list (which stays owned by
// the source): it builds its own if it is asked for one.
Polygon::Polygon(const Polygon& o) : w_{o.w_[0], o.w_[1], o.w_[2], o.w_[3]}, tag_(o.form()) {
    packed::retain(handle());
}

// A move takes the built list along, so references handed out by
// vertices() stay valid when a polygon moves (a growing shape list).
Polygon::Polygon(Polygon&& o) noexcept
    : w_{o.w_[0], o.w_[1], o.w_[2], o.w_[3]}, tag_(o.tag_.load(std::memory_order_acquire)) {
    o.w_[0] = o.w_[1] = o.w_[2] = o.w_[3] = 0;
    o.tag_.store(kHandle, std::memory_order_relaxed);
}

Polygon& Polygon::operator=(Polygon o) noexcept {
    for (int i = 0; i < 4; ++i) std::swap(w_[i], o.w_[i]);
    const uint32_t mine = tag_.load(std::memory_order_acquire);
    tag_.store(o.tag_.load(std::memory_order_acquire), std::memory_order_release);
    o.tag_.store(mine, std::memory_order_release);
    return *this;
}

Polygon::~Polygon() {
    const uint32_t tag = tag_.load(std::memory_order_acquire);
    if ((tag & kFormMask) != kHandle) {
        if (const uint32_t slot = slot_of(tag, kFormBits)) PublishedLists::instance().remove(slot);
        return;
    }
    const Data* d = packed::load<Data>(w_);
    if (packed::release(d)) Data::destroy(d);
}

// ------------------------------------------------------------ queries
const Polygon::Data& Polygon::data() const {
    const Data* d = handle();
    return d ? *d : kEmpty;
}

// The list of a box form: built once, published by compare-exchange on the
// tag. The box words are only read, so a reader racing with the builder
// sees either no list yet (and builds its own, discarded if it loses) or the
// complete published one.
const std::vector<Vertex>& Polygon::box_vertices() const {
    static_assert(PublishedLists::kSlotBits == 32 - kFormBits);
    PublishedLists& lists = PublishedLists::instance();
    uint32_t tag = tag_.load(std::memory_order_acquire);
    if (const uint32_t slot = slot_of(tag, kFormBits)) return lists.at(slot);
    std::size_t count = 0;
    const std::array<Vertex, 5> c = box_corners(box(), static_cast<uint8_t>(tag & kFormMask), count);
    auto list = std::make_unique<std::vector<Vertex>>(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(count));
    const uint32_t slot = lists.add(list.get());
    const std::vector<Vertex>& built = *list.release();  // the table owns it now
    if (tag_.compare_exchange_strong(tag, tag | (slot << kFormBits), std::memory_order_acq_rel,
                                     std::memory_order_acquire))
        return built;
    lists.remove(slot);  // another reader published first: use its list
    return lists.at(slot_of(tag, kFormBits));
}

const std::vector<Vertex>& Polygon::vertices() const {
    if (form() != kHandle) return box_vertices();
    return data().vertices;
}

std::size_t Polygon::vertex_count() const {
    if (const uint8_t f = form(); f != kHandle) return ((f - 1u) & 8u) != 0 ? 5 : 4;
    const Data* d = handle();
    return d ? d->vertices.size() : 0;
}

Vertex Polygon::vertex(std::size_t i) const {
    if (const uint8_t f = form(); f != kHandle) {
        std::size_t count = 0;
        return box_corners(box(), f, count)[i];
    }
    return handle()->vertices[i];
}

void Polygon::append_vertices(std::vector<Vertex>& out) const {
    if (const uint8_t f = form(); f != kHandle) {
        std::size_t count = 0;
        const std::array<Vertex, 5> c = box_corners(box(), f, count);
        out.insert(out.end(), c.begin(), c.begin() + static_cast<std::ptrdiff_t>(count));
        return;
    }
    if (const Data* d = handle()) out.insert(out.end(), d->vertices.begin(), d->vertices.end());
}

AABB Polygon::aabb() const {
    if (form() != kHandle) return box();
    const Data* d = handle();
    return d ? d->aabb : kEmpty.aabb;
}

PolygonKind Polygon::kind() const {
    if (form() != kHandle) return PolygonKind::Convex;
    const Data* d = handle();
    return d ? d->kind : PolygonKind::Convex;
}

std::span<const Polygon> Polygon::pieces() const {
    if (kind() != PolygonKind::Concave) return {};
    const ConcaveData& d = static_cast<const ConcaveData&>(*handle());
    std::call_once(d.fill, [&d] {
        const std::vector<Triangle> triangles = triangulate_polygon(d.vertices);
        std::vector<Polygon> pieces;
        pieces.reserve(triangles.size());
        for (const Triangle& t : triangles) {
            auto* piece = new Data();
            piece->vertices.assign(t.begin(), t.end());
            piece->aabb = AABB::from_vertices(piece->vertices);
            piece->kind = PolygonKind::Convex;  // three vertices always are
            pieces.push_back(from_data(piece));
        }
        d.pieces = std::move(pieces);
        d.triangulated.store(true, std::memory_order_release);
    });
    return d.pieces;
}

bool Polygon::has_pieces() const {
    return kind() == PolygonKind::Concave &&
           static_cast<const ConcaveData&>(*handle()).triangulated.load(std::memory_order_acquire);
}

Polygon Rectangle::to_polygon() const {
    const AABB b = aabb();
    const std::array<Vertex, 4> corners{{{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}}};
    return Polygon(std::span<const Vertex>(corners));
}

}  // namespace qel::geo
