#pragma once
// The union of one large connected group of contours, made tile by tile
// and glued back together.
//
// Why: Clipper 1 keeps its active edges in a linked list, so inserting a
// local minimum, testing a hole state or stepping along a horizontal edge
// walks the edges that cross the scanline, and its strictly simple pass
// compares every pair of points of each output contour: a union costs
// about (edges) x (edges crossing a scanline) + (points of a contour)^2. A
// power mesh of 1e5 straps is one connected region with ~900 edges on every
// scanline, and a jogged wire of 1000 pieces is one contour of 4000
// points. Tiles of a few hundred edges keep both factors small, and the
// tiles together cost about the edges once.
//
// How (all integer, exact):
//  1. Tiles: vertical strip lines at quantiles of the contours' left ends
//     (about sqrt(edges / tile_edges x width / height) strips, so a long
//     wire is cut along its length), then in each strip that
//     holds more than tile_edges edges, horizontal lines at quantiles of
//     its pieces' bottoms. Lines are integers and keep one unit clear of
//     every slanted edge (the boolean engine rounds slanted crossings to
//     the grid; none may land on a line, and no slanted edge is cut) and of
//     every hole contour (the engine miscounts the exactly coincident
//     opposite areas that a cut hole and its outer would make); a line
//     that would fall in such a range moves to its nearer end. No usable
//     line: one plain union.
//  2. Every contour is cut at the lines its box spans (Sutherland-Hodgman
//     against the tile's slab, exact: only axis-parallel edges cross a
//     line; each piece winds as its contour does at every point off the
//     lines); a contour inside one tile goes there whole.
//  3. Each tile is united through the clipper adapter (non-zero filling,
//     or positive filling when the group holds hole contours).
//  4. Glue: a tile's result contour that touches none of the tile's lines
//     is final as it is. The others are directed edges with the region on
//     their left (outers counter-clockwise, holes clockwise): along each
//     line the edges of the two sides are cut at every end point on the
//     line and counted with their direction, so overlapping opposite
//     pieces cancel (the region lies on both sides); what remains is
//     chained into closed walks, each split at any vertex it visits twice
//     (two contours touching at a point, as the boolean engine's strictly
//     simple output splits them), and the collinear vertices left on the
//     lines are dropped (geo/edge_gluing.hpp, shared with the tiled fill of
//     geo/tiled_fill.hpp). (Pieces that did not close up would be united in
//     one piece instead; no input has been found that does it.)
// The result covers exactly what one union of the whole group covers
// (where slanted edges cross, each union rounds the crossing to the grid,
// and a tile may round it differently: slivers); the contours are strictly
// simple, outers counter-clockwise and holes clockwise; their order, and
// how contours that share a point are split, are internal.
#include <cstddef>
#include <vector>

#include "geo/vertex.hpp"

namespace qel::geo {

// Groups with more edges than this are united in tiles of about this many
// edges by merged().
inline constexpr size_t kTileUnionEdges = 256;

// The union of `contours`, every one oriented (solids counter-clockwise,
// holes clockwise). Without holes the fill is non-zero, with them positive
// (a hole takes its winding away; see clipper::overlay_int_signed). A group
// of at most `tile_edges` edges is united in one piece, exactly as
// clipper::overlay_int (or overlay_int_signed) does.
std::vector<std::vector<Vertex>> tiled_union(std::vector<std::vector<Vertex>> contours, bool with_holes,
                                             size_t tile_edges = kTileUnionEdges);

}  // namespace qel::geo
