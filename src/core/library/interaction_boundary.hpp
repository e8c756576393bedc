#pragma once
// The cached regions that one source layer imposes on one target layer: a
// shape on the target must stay out of `forbidden` and must cover every
// shape of `required`. Both start empty.
//
// The regions are indexed, uncompacted shape lists (geo/indexed_shapes.hpp)
// rather than compacted Boundary values: the queries that read them
// (placement/legality.hpp) visit only the shapes near a footprint, and a
// region made of hole-free pieces (an enclosure ring) keeps its inside free.
// As sets they are exactly the unions the cache rules describe.
//
// Each region also records how it was derived from the source layer
// (`recipes`), so that the incremental update after an insertion can extend
// a region by the new shapes instead of recomputing it. A region changed in
// a way no recipe describes has unknown recipes and is recomputed the next
// time its derivation is needed.
#include <cstdint>
#include <optional>
#include <vector>

#include "geo/boundary.hpp"
#include "geo/indexed_shapes.hpp"

namespace qel::library {

// One ingredient of a cached region: the source layer's shapes grown by
// `amount` (Grown), or the enclosure complement of the source layer with
// margin `amount` (EnclosureComplement), computed from the first
// `source_shapes` shapes of the source layer.
struct RegionRecipe {
    enum class Kind : uint8_t { Grown, EnclosureComplement };
    Kind kind = Kind::Grown;
    int32_t amount = 0;
    uint64_t source_shapes = 0;
};

struct RegionRecipes {
    std::vector<RegionRecipe> list;
    bool known = true;  // false: the region is not (only) what `list` says
};

// What a forbidden region stands for under the foundry reading of the
// rules (tech::RuleReading::Foundry): a spacing of `amount` from the source
// layer's material, or an enclosure of `amount` by it. The region itself is
// then only where a footprint may be illegal; the legality queries decide
// there from the source layer's shapes (placement/foundry_legality.hpp).
struct FoundryTerm {
    enum class Kind : uint8_t { Spacing, Enclosure };
    Kind kind = Kind::Spacing;
    int32_t amount = 0;
    friend bool operator==(const FoundryTerm&, const FoundryTerm&) = default;
};

class InteractionBoundary {
public:
    const geo::IndexedShapes& forbidden() const { return forbidden_; }
    const geo::IndexedShapes& required() const { return required_; }

    // Region appended (the union grows). The recipes of a changed region
    // become unknown; the cache module, which knows what it added, records
    // them again afterwards.
    void merge_forbidden(const geo::Boundary& region);
    void merge_required(const geo::Boundary& region);
    void merge_forbidden(const std::vector<geo::Shape>& region);
    void merge_required(const std::vector<geo::Shape>& region);
    // The forbidden region becomes `region` (recipes unknown); the required
    // one stays.
    void replace_forbidden(const geo::Boundary& region);

    // An enclosure complement of the source layer (with this margin) that
    // belongs to the forbidden region but has not been computed yet: the
    // incremental update defers it, since an outer layer that receives many
    // shapes in a row would otherwise recompute it after each one. Readers
    // either settle it (cache::settle_pending) or take it into account.
    const std::optional<int32_t>& pending_complement() const { return pending_complement_; }
    void set_pending_complement(std::optional<int32_t> margin) { pending_complement_ = margin; }

    // Empty under the classic reading.
    const std::vector<FoundryTerm>& foundry_terms() const { return foundry_terms_; }
    void note_foundry_term(FoundryTerm term) {
        for (const FoundryTerm& t : foundry_terms_)
            if (t == term) return;
        foundry_terms_.push_back(term);
    }

    RegionRecipes& forbidden_recipes() { return forbidden_recipes_; }
    RegionRecipes& required_recipes() { return required_recipes_; }
    const RegionRecipes& forbidden_recipes() const { return forbidden_recipes_; }
    const RegionRecipes& required_recipes() const { return required_recipes_; }

private:
    geo::IndexedShapes forbidden_;
    geo::IndexedShapes required_;
    RegionRecipes forbidden_recipes_;
    RegionRecipes required_recipes_;
    std::optional<int32_t> pending_complement_;
    std::vector<FoundryTerm> foundry_terms_;
};

}  // namespace qel::library
