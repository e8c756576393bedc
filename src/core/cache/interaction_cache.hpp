#pragma once
// The interaction cache: per layer T of a cell, per source layer S, the
// region where a new shape on T must not go because of S's shapes
// (forbidden) and the region shapes on T must cover because S's shapes need
// enclosing (required), derived from the technology's enabled two-layer
// rules:
//   MinSpacing t, InterLayer {A, B}: on A keyed B, forbidden gets B's shapes
//     grown by t; on B keyed A, A's shapes grown by t.
//   MinEnclosure m, InterLayer {O (outer), I (inner)}: on O keyed I,
//     required gets I's shapes grown by m; on I keyed O, forbidden gets the
//     enclosure complement of O with margin m (cache/enclosure_complement).
//   MinSpacing t, IntraLayer L: on L keyed L, forbidden gets L's shapes
//     grown by t, by the incremental update only (the rebuild ignores it).
// Growing follows Boundary::expand shape by shape (paths unchanged). Only
// the cell's own shapes count; instances contribute nothing.
//
// Staleness: a layer is up to date while its two stamps equal the
// technology's rule revision and the cell's version. The rebuild touches
// stale layers only; the incremental update patches the regions after an
// insertion so that they stay usable until the next rebuild.
#include <optional>

#include "geo/shape.hpp"
#include "library/cell.hpp"
#include "ids/layer_id.hpp"
#include "tech/technology.hpp"

namespace qel::cache {

// Rebuilds every stale layer of the cell from all enabled rules and the
// current shapes of the layers they name: the layer's entries are replaced
// (entries of removed or disabled rules disappear) and its stamps set. No
// change at all when no layer is stale, so repeated calls cost nothing
// until the rules or the geometry change. Layers named by a rule but absent
// from the cell contribute nothing and are not created.
void rebuild_interaction_cache(library::Cell& cell, const tech::Technology& tech);

// The incremental update after `shape` was inserted on `layer` (it is
// already in the layer's shapes and boundary). For every enabled rule
// involving the layer, in rule order, the other layers receive the new
// shape's contribution (merged in, or, for the inner layer of an enclosure
// whose outer layer changed, the recomputed complement replacing their
// forbidden region); then the layer's own entries are recomputed from the
// other layers and its stamps cleared. Regions whose derivation has not
// changed are extended by the shapes added since rather than recomputed, so
// an insertion costs about log n, not n (the enclosure complement of an
// outer layer that received the shape is recomputed in full).
void update_cache_for_new_shape(library::Cell& cell, const tech::Technology& tech, ids::LayerId layer,
                                const geo::Shape& shape);

// The enclosure complement an insertion on an outer layer hands to the inner
// layer replaces that layer's forbidden region (for that source) at once,
// but is computed only when it is first needed: settle_pending computes
// every deferred complement of `layer` (all layers when absent) and stores
// it; the legality queries take a deferred complement into account without
// storing it. So an outer layer that receives n shapes in a row costs one
// complement, not n.
void settle_pending(library::Cell& cell, std::optional<ids::LayerId> layer = std::nullopt);

}  // namespace qel::cache
