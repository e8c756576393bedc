#pragma once
#include <cstdint>

namespace qel::geo {

// What is known about a polygon's convexity. A concave integer polygon also
// carries its triangle pieces (see Polygon::pieces()).
enum class PolygonKind : uint8_t { Convex, Concave, Unclassified };

}  // namespace qel::geo
