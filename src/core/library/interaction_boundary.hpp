#pragma once
// The cached regions that one source layer imposes on one target layer: a
// shape on the target must stay out of `forbidden` and must cover
// `required`. Both start empty.
#include "geo/boundary.hpp"

namespace qel::library {

struct InteractionBoundary {
    geo::Boundary forbidden;
    geo::Boundary required;
};

}  // namespace qel::library
