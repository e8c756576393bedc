#pragma once
// The polygon being legalized, prepared once for the many local questions
// the tiling and the repair ask about it: is a point inside, does it cover a
// block, does it share area with a block, which of its vertices lie in a
// cell. Its edges sit in the shared box index, so every question reads only
// the edges near the block (or, for point containment, the edges that span
// the point's height) instead of all of them.
//
// Answers equal those of the plain kernel functions, which remain the
// reference in the tests:
//   contains(x, y, eps)  == PreparedPolygon::contains
//   covers(points)       == polygon_covers_prepared_slice
//   overlaps(block)      == polygons_overlap_f64(block, target) for a convex
//                           block (the boolean engine's answer, decided
//                           locally: an edge through the block's interior
//                           counts when target area lies beside it, so a
//                           zero-width spike, two edges running over each
//                           other in opposite directions, does not)
#include <span>
#include <vector>

#include "geo/aabb.hpp"
#include "geo/polygon_f64.hpp"
#include "geo/prepared_polygon.hpp"
#include "util/spatial_index.hpp"

namespace qel::legalize {

using geo::PolygonF64;
using geo::Vector2;

class PreparedTarget {
public:
    explicit PreparedTarget(const PolygonF64& target);

    const PolygonF64& polygon() const { return polygon_; }
    const geo::PreparedPolygon& prepared() const { return prepared_; }
    // floor of the minima, ceiling of the maxima, saturated.
    const geo::AABB& box() const { return polygon_.aabb(); }

    bool contains(double x, double y, double eps) const;
    bool covers(std::span<const Vector2> points) const;
    // Positive-area overlap of a convex block (any winding) with the target.
    bool overlaps(std::span<const Vector2> block) const;

    // Where a cell stands against the target's outline, decided from the
    // edges near it alone: Inside or Outside when no edge comes within one
    // DBU of the cell's box (the whole cell is then on one side), else Near.
    enum class Side { Inside, Outside, Near };
    Side side_of_cell(double x, double y, double s) const;

    // Where a convex block stands against the target, exactly: Crossed when
    // the outline runs through its interior, else Inside or Outside by its
    // centroid.
    enum class Placement { Inside, Outside, Crossed };
    Placement place_block(std::span<const Vector2> block) const;

    // True when some target vertex lies in the convex polygon (tolerance
    // eps), i.e. point_in_convex_polygon over every vertex.
    bool has_vertex_in(std::span<const Vector2> convex, double eps) const;

private:
    // Calls f(edge index) for every edge whose padded box meets the box.
    template <class F>
    void edges_near(double min_x, double min_y, double max_x, double max_y, F&& f) const;

    PolygonF64 polygon_;
    geo::PreparedPolygon prepared_;
    util::SpatialIndex edges_;
    mutable std::vector<uint32_t> scratch_;
};

}  // namespace qel::legalize
