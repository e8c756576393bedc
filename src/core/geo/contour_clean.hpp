#pragma once
// The contour clean-up built on the exact turn test, shared by the sweep
// triangulation and the tiled union.

#include <cstdint>
#include <span>
#include <vector>

#include "geo/predicates.hpp"
#include "geo/vertex.hpp"

namespace qel::geo {

// The closed contour without repeated vertices and without any vertex in
// line with its neighbours (spikes included): the same region, fewer
// vertices. Fewer than 3 vertices may remain. `cross(o, a, b)` is the exact
// turn test of the point type (zero when o, a, b are in line).
template <class P, class Cross>
std::vector<P> without_collinear(std::span<const P> in, Cross&& cross) {
    std::vector<P> out;
    out.reserve(in.size());
    for (const P& v : in) {
        out.push_back(v);
        while (out.size() >= 3 && cross(out[out.size() - 3], out[out.size() - 2], out.back()) == 0)
            out.erase(out.end() - 2);
    }
    // Close the ring: the seam may still hold repeated or aligned vertices.
    for (bool changed = true; changed && out.size() >= 3;) {
        changed = false;
        const size_t n = out.size();
        if (cross(out[n - 2], out[n - 1], out[0]) == 0) {
            out.pop_back();
            changed = true;
        } else if (cross(out[n - 1], out[0], out[1]) == 0) {
            out.erase(out.begin());
            changed = true;
        }
    }
    return out;
}

inline std::vector<Vertex> without_collinear(std::span<const Vertex> in) { return without_collinear(in, exact_cross); }

}  // namespace qel::geo
