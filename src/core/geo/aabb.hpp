#pragma once
// Closed axis-aligned bounding box. Empty when max < min on either axis; the
// canonical empty box (INT32_MAX corner, INT32_MIN corner) is the neutral
// element of unite().
#include <cstdint>
#include <limits>
#include <span>

#include "geo/translate.hpp"
#include "geo/vertex.hpp"

namespace qel::geo {

struct AABB {
    Vertex min{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
    Vertex max{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};

    friend bool operator==(const AABB&, const AABB&) = default;

    static constexpr AABB empty() { return AABB{}; }
    static AABB from_vertices(std::span<const Vertex> vertices);

    // Component-wise min of the minima and max of the maxima; no emptiness
    // test, so uniting with the canonical empty box is the identity.
    static constexpr AABB unite(const AABB& a, const AABB& b) {
        return {{a.min.x < b.min.x ? a.min.x : b.min.x, a.min.y < b.min.y ? a.min.y : b.min.y},
                {a.max.x > b.max.x ? a.max.x : b.max.x, a.max.y > b.max.y ? a.max.y : b.max.y}};
    }

    constexpr bool is_empty() const { return max.x < min.x || max.y < min.y; }

    // Closed-box overlap test (touching boxes overlap).
    constexpr bool overlaps(const AABB& o) const {
        return !(o.min.x > max.x || o.max.x < min.x || o.min.y > max.y || o.max.y < min.y);
    }

    // An empty box is returned unchanged (no translation); otherwise the
    // box of the four mapped corners.
    AABB transform(const Translate& t) const;
};

}  // namespace qel::geo
