#pragma once
// Float unions made cluster by cluster (geo/touching_clusters): polygons
// whose boxes touch are united together, never a whole layer in one sweep,
// and each union is grouped into regions with holes
// (geo/polygon_with_holes). What the DRC checks read a layer as.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "geo/polygon_f64.hpp"
#include "geo/polygon_with_holes.hpp"

namespace qel::geo {

// True when the polygon can enter a union: three vertices or more, every
// coordinate finite.
bool is_union_ready(const PolygonF64& polygon);

// The union (non-zero fill) of polygons[members] that can enter a union,
// as regions with holes in the order of the union's outers.
std::vector<PolygonWithHolesF64> unite_cluster_f64(std::span<const PolygonF64> polygons,
                                                   std::span<const uint32_t> members);

// The union of the polygons as regions with holes, computed cluster by
// cluster: polygons whose boxes touch or overlap (closed boxes,
// transitively) are united together. Order: clusters by their first
// polygon, each cluster's regions in the order of its union's outers. A
// lone convex polygon is its own region (made counter-clockwise); a lone
// concave one still goes through the union, which splits a self-crossing
// outline. Polygons that cannot enter a union (is_union_ready) take no part.
std::vector<PolygonWithHolesF64> unite_touching_f64(std::span<const PolygonF64> polygons);

// The same regions, handed over cluster by cluster in the same order with
// the cluster's polygons (indices into `polygons`; `f` may take the
// regions), so that a caller judging each island on
// its own never holds the whole layer's. A cluster whose union has no area
// may be handed over with no regions, or not at all.
void for_each_touching_union_f64(
    std::span<const PolygonF64> polygons,
    const std::function<void(std::span<const uint32_t> members, std::vector<PolygonWithHolesF64>& regions)>& f);

}  // namespace qel::geo
