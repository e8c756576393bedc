#pragma once
// Legality under the foundry reading of the rules (tech::RuleReading::
// Foundry), decided from the source layer's shapes where a footprint meets
// a cached forbidden region that stands for foundry terms
// (library::FoundryTerm):
//   Spacing t    the footprint keeps t (Euclidean) from every source shape
//                it is not connected to; the shapes it overlaps or touches,
//                and the shapes those touch in turn, are its own material
//                (a contact on its poly, a wire extending a wire).
//   Enclosure m  a footprint that overlaps no source shape is free (an
//                active area under the other implant); one that does must
//                lie m inside the source's material.
// The cached region contains every position either term forbids, so a
// footprint clear of it needs no such decision.
#include <span>

#include "geo/shape.hpp"
#include "ids/layer_id.hpp"
#include "library/cell.hpp"
#include "library/interaction_boundary.hpp"

namespace qel::placement {

// The interiors of the two shapes meet (rectangles by an open-box test;
// touching is not overlapping).
bool interiors_meet(const geo::Shape& a, const geo::Shape& b);

// The placed footprint `p` against the source layer of the cell, under
// every term.
bool foundry_allows(const geo::Shape& p, const library::Cell& cell, ids::LayerId source,
                    std::span<const library::FoundryTerm> terms);

}  // namespace qel::placement
