#pragma once
// The positive fill of large wound contours in the boolean engine's scaled
// 64-bit grid, made tile by tile and glued back together: the region where
// the winding number of the contours is positive, for contours of any
// shape (self-intersecting raw offset outlines, slanted spikes, combs).
//
// Why: the boolean engine keeps the edges that cross its scanline in a
// linked list, so one star of 64,000 spikes or a comb of 30,000 teeth, whose
// scanlines cross thousands of edges, costs (edges) x (edges per scanline).
// Tiles cut that to (edges in the tile) x (edges crossing it): linear for
// combs and other shapes of short edges. Long spikes that cross many tiles
// still make each tile's scanline long (a star's cost stays quadratic, with
// a constant 5 to 10 times smaller than one pass).
// geo/tiled_union.hpp cuts integer layouts only along axis-parallel edges,
// which a star does not have. Here the grid is the engine's own 2^-16 DBU
// one, so a slanted edge may be cut with its crossing rounded to that grid
// (half a unit, far below every float tolerance of the kernel):
//  1. Lines: vertical lines at quantiles of the vertices' x, then, in each
//     strip that holds more than tile_edges vertices, horizontal lines at
//     quantiles of its pieces' y.
//  2. Cut: every edge is split where it crosses a line (the crossing point
//     depends only on the edge and the line, so both sides share it). Each
//     split edge then lies between two neighbouring lines; a contour's
//     piece for one slab is the sequence of its edges in the slab, in
//     contour order, consecutive runs joined along the line the contour
//     left the slab by and came back through. The piece winds as its
//     contour at every point of the slab off the lines.
//  3. Fill: each tile through the caller's fill (positive, windings kept),
//     transposed where its pieces share fewer x than y values (the fill
//     sweeps along y and pays at every distinct y).
//  4. Glue: along each line the tiles' result edges are counted with their
//     direction (opposite pieces cancel), and everything is chained into
//     closed walks, split at vertices visited twice, collinear vertices on
//     the lines dropped (geo/edge_gluing.hpp).
// Result: the filled set as strictly simple contours, outers
// counter-clockwise and holes clockwise; their order, starting vertices and
// how touching contours are split are internal. Should the pieces not close
// up (never seen), the whole input goes through the caller's fill at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qel::geo {

struct Point64 {
    int64_t x = 0;
    int64_t y = 0;
    friend bool operator==(const Point64&, const Point64&) = default;
};

using Contour64 = std::vector<Point64>;
using Contours64 = std::vector<Contour64>;

// The positive fill of one tile's pieces (each piece keeps its winding):
// strictly simple contours, outers counter-clockwise, holes clockwise.
using PositiveFill = std::function<Contours64(const Contours64&)>;

// Tiles of about this many edges: small enough that the engine's scanline
// stays short, large enough that cutting and gluing stay a small share.
inline constexpr size_t kFillTileEdges = 256;

Contours64 tiled_positive_fill(Contours64 contours, const PositiveFill& fill, size_t tile_edges = kFillTileEdges);

// Twice the signed area, exact.
__int128 twice_signed_area(const Contour64& c);

}  // namespace qel::geo
