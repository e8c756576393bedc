#pragma once
// Twice the signed area of a closed integer contour, exact in 128 bits
// (positive: counter-clockwise). Orientation tests on whole contours (holes
// versus outers, triangulation set-up) all read it from here.

#include <cstddef>
#include <vector>

#include "geo/vertex.hpp"

namespace qel::geo {

inline __int128 twice_signed_area(const std::vector<Vertex>& contour) {
    __int128 a = 0;
    for (size_t i = 0, n = contour.size(); i < n; ++i) {
        const Vertex p = contour[i], q = contour[(i + 1) % n];
        a += __int128{p.x} * q.y - __int128{q.x} * p.y;
    }
    return a;
}

}  // namespace qel::geo
