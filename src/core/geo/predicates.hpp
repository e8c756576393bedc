#pragma once
// The small exact predicates the geometry shares: the turn of three integer
// points, twice a contour's signed area, the winding of a contour around a
// point, a box as the spatial index's box (plain and grown), and a box hash.
// Every algorithm that needs one of these reads it from here, so a fix or a
// wider integer lands everywhere at once.
#include <cstddef>
#include <cstdint>
#include <span>

#include "geo/aabb.hpp"
#include "geo/vertex.hpp"
#include "util/saturate.hpp"
#include "util/spatial_index.hpp"

namespace qel::geo {

// Cross product of (a - o) and (b - o), exact in 128 bits for any 32-bit
// vertices: positive when o, a, b turn left, zero when they are in line.
inline __int128 exact_cross(Vertex o, Vertex a, Vertex b) {
    return __int128{int64_t{a.x} - o.x} * (int64_t{b.y} - o.y) - __int128{int64_t{a.y} - o.y} * (int64_t{b.x} - o.x);
}

// Twice the signed area of a closed integer contour, exact in 128 bits
// (positive: counter-clockwise). Orientation tests on whole contours (holes
// versus outers, triangulation set-up) all read it from here.
inline __int128 twice_signed_area(std::span<const Vertex> contour) {
    __int128 a = 0;
    for (size_t i = 0, n = contour.size(); i < n; ++i) {
        const Vertex p = contour[i], q = contour[i + 1 == n ? 0 : i + 1];
        a += __int128{p.x} * q.y - __int128{q.x} * p.y;
    }
    return a;
}

// The winding number of the closed contour around p by the crossing rule
// (an edge counts when it crosses p's horizontal line upwards with p on its
// left, or downwards with p on its right; lower ends count as below), with
// exact turns. Points on the outline get whatever the rule gives them:
// callers that care test the outline first.
inline int64_t winding_number(std::span<const Vertex> ring, Vertex p) {
    int64_t winding = 0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const Vertex a = ring[i], b = ring[i + 1 == n ? 0 : i + 1];
        const __int128 turn = exact_cross(a, b, p);
        if (a.y <= p.y) {
            if (b.y > p.y && turn > 0) ++winding;
        } else if (b.y <= p.y && turn < 0) {
            --winding;
        }
    }
    return winding;
}

// The box as the spatial index stores it (closed, same corners).
constexpr util::IndexBox index_box(const AABB& b) { return {b.min.x, b.min.y, b.max.x, b.max.y}; }

// The box grown by `by` on every side (shrunk for a negative `by`), each
// coordinate saturated to 32 bits, so a box near the edge of the
// coordinate range never wraps round.
inline AABB grown_box(const AABB& b, int64_t by) {
    return {{util::clamp_i32(b.min.x - by), util::clamp_i32(b.min.y - by)},
            {util::clamp_i32(b.max.x + by), util::clamp_i32(b.max.y + by)}};
}

// A hash of a box's four coordinates (FNV-1a over the 32-bit words), for
// maps keyed by a box.
struct BoxHash {
    size_t operator()(const AABB& b) const noexcept {
        uint64_t h = 0xcbf29ce484222325ull;
        for (int32_t v : {b.min.x, b.min.y, b.max.x, b.max.y}) h = (h ^ static_cast<uint32_t>(v)) * 0x100000001b3ull;
        return static_cast<size_t>(h);
    }
};

}  // namespace qel::geo
