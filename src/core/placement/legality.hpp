#pragma once
// Legal-placement queries over a cell's interaction cache
// (cache/interaction_cache.hpp): may a footprint stand at a position on a
// layer, and how far may it travel before it meets a forbidden region.
// They never run DRC, never change the cell, and never fail: a missing
// layer or an empty cache is unconstrained.
//
// Touching is not overlapping: a footprint that only touches a forbidden
// shape is legal (rectangle pairs by an open-box test, every other pair
// because touching is not intersecting, geo/shape_proximity.hpp).
//
// Paths are footprints like any other shape: a wire that crosses a
// forbidden region is illegal.
//
// Cost: every forbidden region is an indexed shape list, so a query visits
// only the shapes near the footprint (about log n plus those it meets).
#include <cstdint>
#include <optional>

#include "geo/proximity.hpp"
#include "geo/shape.hpp"
#include "geo/translate.hpp"
#include "library/cell.hpp"
#include "ids/layer_id.hpp"
#include "placement/side.hpp"
#include "tech/technology.hpp"

namespace qel::placement {

// The footprint placed by `at` is legal on `layer` of the cell when it
// overlaps no forbidden shape of any entry of the layer's cache and covers
// every required shape of every entry. Forbidden shapes are all checked
// before any (costlier) coverage test.
bool is_legal_placement(const geo::Shape& footprint, const geo::Translate& at, const library::Cell& cell,
                        ids::LayerId layer);

// Every shape of every layer of the child, placed by `at`, legal on the
// same layer of the parent (true for a child without layers).
bool is_legal_instance_placement(const library::Cell& child, const geo::Translate& at,
                                 const library::Cell& parent);

// The proximity of the placed footprint to the layer's forbidden regions,
// folded over the cache's entries (Intersecting as soon as one overlaps;
// the neutral Separated value for a layer the cell does not have or with
// no forbidden shapes). Required regions play no part.
geo::Proximity max_legal_translation(const geo::Shape& footprint, const geo::Translate& at,
                                     const library::Cell& cell, ids::LayerId layer);

// How far the footprint placed by `at` may travel in `dir` on the layer,
// as a script asks it: 0 when the start is illegal or touches a forbidden
// shape; otherwise the travel in that one direction (obstacles behind the
// footprint never shorten it), floored, or INT32_MAX when nothing lies that
// way. Under the foundry reading (a layer whose cache notes foundry terms)
// the cached regions only say where a footprint may be illegal: the travel
// is the largest whole t with the footprint legal at every whole step 0..t
// (a contact slides along its own poly), INT32_MAX when it stays legal
// however far it goes.
int32_t legal_travel(const geo::Shape& footprint, const geo::Translate& at, const library::Cell& cell,
                     ids::LayerId layer, geo::Direction dir);

// How far to move an object placed on `side` back towards its anchor so
// that it stops `gap` short of the first contact: the travel in that
// direction (towards_anchor), floored, minus gap, at least 0, signed as the
// move (negative for right and top). Touching or Intersecting give 0; an
// infinite (or NaN) travel gives nothing.
std::optional<int32_t> slide_delta(const geo::Proximity& proximity, Side side, int32_t gap);

// The largest enabled MinSpacing threshold between a and b (intra-layer
// rules, and inter-layer rules whose both layers are a, when a == b;
// inter-layer rules on the pair in either order otherwise).
std::optional<uint32_t> max_layer_spacing(const tech::Technology& tech, ids::LayerId a, ids::LayerId b);

}  // namespace qel::placement
