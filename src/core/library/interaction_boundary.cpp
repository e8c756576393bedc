/*
 * Keeps a layer pair's forbidden and required regions in sync with their derivation records.
 * Appending to a region marks its recipes unknown, and the cache module records them again.
 * Replacing the forbidden region also discards any deferred complement.
 */
#include "library/interaction_boundary.hpp"

namespace qel::library {

void InteractionBoundary::merge_forbidden(const geo::Boundary& region) {
    forbidden_.push_all(region);
    // The list is kept, but the region is no longer only what it describes.
    forbidden_recipes_.known = false;
}

void InteractionBoundary::merge_required(const geo::Boundary& region) {
    required_.push_all(region);
    required_recipes_.known = false;
}

void InteractionBoundary::merge_forbidden(const std::vector<geo::Shape>& region) {
    forbidden_.push_all(region);
    forbidden_recipes_.known = false;
}

void InteractionBoundary::merge_required(const std::vector<geo::Shape>& region) {
    required_.push_all(region);
    required_recipes_.known = false;
}

void InteractionBoundary::replace_forbidden(const geo::Boundary& region) {
    // A fresh value drops the old shapes and their index.
    forbidden_ = geo::IndexedShapes();
    forbidden_.push_all(region);
    // The new region is given whole, so no recipe describes it and no deferred complement still
    // belongs to it.
    forbidden_recipes_ = RegionRecipes{{}, false};
    pending_complement_.reset();
}

}  // namespace qel::library
