#pragma once
// The placement transform of an instance: orientation first, translation
// second.
#include <cstdint>

#include "geo/orientation.hpp"

namespace qel::geo {

struct Translate {
    int32_t x = 0;
    int32_t y = 0;
    Orientation orientation = Orientation::R0;

    friend bool operator==(const Translate&, const Translate&) = default;

    constexpr Vertex apply(Vertex p) const {
        Vertex r = apply_orientation(orientation, p);
        return {wrap_add(r.x, x), wrap_add(r.y, y)};
    }

    // Composition of placements: (parent + child)(p) == parent(child(p)),
    // so a point of the child's cell lands directly in the coordinates of
    // the parent's parent.
    friend constexpr Translate operator+(const Translate& parent, const Translate& child) {
        const Vertex offset = parent.apply(Vertex{child.x, child.y});
        return {offset.x, offset.y, compose(parent.orientation, child.orientation)};
    }
};

}  // namespace qel::geo
