#include "cache/enclosure_complement.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "errors/internal_error.hpp"
#include "geo/boolean.hpp"
#include "geo/indexed_shapes.hpp"

namespace qel::cache {
namespace {

using geo::AABB;
using geo::Polygon;
using geo::Shape;
using geo::Vertex;

int32_t clamp_i32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

Polygon box_polygon(const AABB& b) {
    return Polygon(std::vector<Vertex>{{b.min.x, b.min.y}, {b.max.x, b.min.y}, {b.max.x, b.max.y}, {b.min.x, b.max.y}});
}

// Twice the signed area; negative for a clockwise contour (a hole of a
// boolean result).
int64_t twice_area(const std::vector<Vertex>& v) {
    int64_t a = 0;
    for (size_t i = 0, n = v.size(); i < n; ++i) {
        const Vertex& p = v[i];
        const Vertex& q = v[(i + 1) % n];
        a += int64_t{p.x} * q.y - int64_t{q.x} * p.y;
    }
    return a;
}

// box minus the allowed pieces that can meet it.
std::vector<Polygon> subtract(const AABB& box, const geo::IndexedShapes& allowed, std::vector<uint32_t>& ids) {
    ids.clear();
    allowed.touching(box, ids);
    std::vector<Polygon> clip;
    clip.reserve(ids.size());
    for (uint32_t id : ids) clip.push_back(*allowed.shapes()[id].polygon());
    const Polygon subject[] = {box_polygon(box)};
    auto diff = geo::difference(subject, clip);
    if (!diff) throw InternalError(diff.error().message());
    return std::move(*diff);
}

}  // namespace

std::optional<Polygon> enclosure_clip_rect(const AABB& primary, const AABB& fallback, int32_t margin) {
    const AABB& b = primary.is_empty() ? fallback : primary;
    if (b.is_empty()) return std::nullopt;
    const int64_t m = margin;
    return box_polygon({{clamp_i32(b.min.x - m), clamp_i32(b.min.y - m)}, {clamp_i32(b.max.x + m), clamp_i32(b.max.y + m)}});
}

std::optional<geo::Boundary> enclosure_complement(const geo::Boundary& outer, int32_t margin, const AABB& primary) {
    std::optional<Polygon> clip = enclosure_clip_rect(primary, outer.aabb(), margin);
    if (!clip) return std::nullopt;

    geo::IndexedShapes allowed;
    const int32_t shrink = margin == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -margin;
    for (const Shape& s : outer.shapes())
        for (const Shape& piece : s.offset(shrink)) allowed.push(Shape(piece.to_polygon()));

    geo::Boundary out;
    if (allowed.empty()) {
        out.push(Shape(std::move(*clip)));
        return out;
    }

    // Boxes still to subtract from, processed last-in first-out; each cut
    // goes through a hole, so the hole opens onto the cut in both halves
    // and the number of boxes stays below twice the number of holes.
    std::vector<AABB> work{clip->aabb()};
    std::vector<uint32_t> ids;
    while (!work.empty()) {
        const AABB box = work.back();
        work.pop_back();
        std::vector<Polygon> pieces = subtract(box, allowed, ids);
        const auto hole = std::find_if(pieces.begin(), pieces.end(),
                                       [](const Polygon& p) { return twice_area(p.vertices()) < 0; });
        if (hole == pieces.end()) {
            for (Polygon& p : pieces) out.push(Shape(std::move(p)));
            continue;
        }
        const AABB hb = hole->aabb();
        if (int64_t{hb.max.x} - hb.min.x >= 2) {
            const int32_t c = static_cast<int32_t>((int64_t{hb.min.x} + hb.max.x) / 2);
            work.push_back({{c, box.min.y}, box.max});
            work.push_back({box.min, {c, box.max.y}});
        } else if (int64_t{hb.max.y} - hb.min.y >= 2) {
            const int32_t c = static_cast<int32_t>((int64_t{hb.min.y} + hb.max.y) / 2);
            work.push_back({{box.min.x, c}, box.max});
            work.push_back({box.min, {box.max.x, c}});
        } else {
            // A hole inside a 1x1 box has no room for a shape: leave it
            // filled (forbidden).
            for (Polygon& p : pieces)
                if (twice_area(p.vertices()) > 0) out.push(Shape(std::move(p)));
        }
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace qel::cache
