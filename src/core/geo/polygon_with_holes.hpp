#pragma once
// A region of material given as one outer contour and the holes cut out of
// it, and the grouping of a flat contour list (what a boolean operation or a
// compacted keep-out boundary returns: every contour a separate polygon,
// outers counter-clockwise, holes clockwise) back into such regions.
//
// Grouping rule. A contour of negative signed area is a hole when some
// contour of positive area encloses it; it then belongs to the smallest
// enclosing one (an island inside a hole inside an outer has its own holes,
// not the outer's). A clockwise contour that nothing encloses is material
// drawn clockwise (a lone shape a user entered that way, which no union has
// normalised): it stays an outer of its own. Contours of zero area are
// outers without holes. Outers keep their order in the input; each outer's
// holes keep theirs. The grouping never changes a vertex.
//
// Cost: a list without clockwise contours is grouped in one pass; holes
// are matched to outers through a box index (util/spatial_index.hpp), so a
// layer of a million contours with a few holes costs about n log n.
#include <span>
#include <vector>

#include "geo/polygon.hpp"
#include "geo/polygon_f64.hpp"

namespace qel::geo {

struct PolygonWithHoles {
    Polygon outer;
    std::vector<Polygon> holes;
};

struct PolygonWithHolesF64 {
    PolygonF64 outer;
    std::vector<PolygonF64> holes;

    // Net area: |outer| minus the holes' areas.
    double area() const;
    // Every contour, outer first then the holes, as one list.
    std::vector<PolygonF64> contours() const;
};

std::vector<PolygonWithHoles> group_polygons_with_holes(std::span<const Polygon> contours);
// The grouping as indices: per contour, the index of the outer it belongs
// to (its own index for an outer).
std::vector<size_t> hole_owners(std::span<const Polygon> contours);
std::vector<size_t> hole_owners(std::span<const PolygonF64> contours);
std::vector<PolygonWithHolesF64> group_polygons_with_holes(std::span<const PolygonF64> contours);
// The same, moving the contours out of the list.
std::vector<PolygonWithHolesF64> group_polygons_with_holes(std::vector<PolygonF64>&& contours);

// Region booleans: holes stay holes (the contours are handed over with
// their winding set, outers counter-clockwise and holes clockwise). Results
// are flat contour lists, as every boolean result.
std::vector<PolygonF64> union_regions_f64(std::span<const PolygonWithHolesF64> regions);
std::vector<PolygonF64> difference_regions_f64(std::span<const PolygonWithHolesF64> a,
                                               std::span<const PolygonWithHolesF64> b);
std::vector<PolygonF64> intersection_regions_f64(std::span<const PolygonWithHolesF64> a,
                                                 std::span<const PolygonWithHolesF64> b);

// Appends the region's contours wound for non-zero filling (outer
// counter-clockwise, holes clockwise, whichever way they were given): the
// lists the float overlays of clipper_adapter.hpp take.
void append_wound(const PolygonWithHolesF64& region, std::vector<std::vector<Vector2>>& out);

// Mitred offset of a region with holes: the outer grown (or shrunk) by
// `distance`, the holes shrunk (or grown) by the same amount, and the grown
// holes cut out. Result: the pieces of the offset region as a flat contour
// list (outers and holes, as a boolean result gives them).
std::vector<PolygonF64> offset_with_holes_f64(const PolygonWithHolesF64& region, double distance);

}  // namespace qel::geo
