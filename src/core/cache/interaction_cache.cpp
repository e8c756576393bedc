/*
 * Keeps, for each layer of a cell, a map from each other (source) layer to an InteractionBoundary
 * holding the forbidden and required regions that enabled inter-layer spacing and enclosure rules
 * derive from that source, plus forbidden regions from intra-layer spacing.
 * rebuild_interaction_cache recomputes every layer whose stamps do not match the rule revision and
 * cell version. update_cache_for_new_shape folds one new shape into the other layers' entries and
 * keeps, extends or rebuilds the new shape's own layer's entries. That shape must already be in
 * its layer, since its count is taken as the shape's position. Enclosure complements may be left
 * pending until settle_pending computes them. RegionRecipes record which (kind, amount, source
 * shape count) contributions each region already holds, or `known` false when that is lost, so
 * that repeated or partial merges can be skipped or extended.
 */
#include "cache/interaction_cache.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cache/enclosure_complement.hpp"

namespace qel::cache {
namespace {

using geo::Shape;
using library::Cell;
using library::InteractionBoundary;
using library::Layer;
using ids::LayerId;
using library::RegionRecipe;
using library::RegionRecipes;
using Kind = RegionRecipe::Kind;
using Entries = std::unordered_map<LayerId, InteractionBoundary>;

// Thresholds above the int32 range are clamped, e.g. 3000000000 becomes 2147483647, so every
// derived offset fits the geometry's coordinate type.
int32_t amount_of(uint32_t threshold) {
    return static_cast<int32_t>(std::min<uint32_t>(threshold, std::numeric_limits<int32_t>::max()));
}

// Boundary::expand's rule for one shape: paths unchanged, a zero amount
// copies, anything else is offset (collapsed shapes vanish).
void grow_into(const Shape& s, int32_t amount, std::vector<Shape>& out) {
    if (s.is_path() || amount == 0) {
        out.push_back(s);
        return;
    }
    for (Shape& g : s.offset(amount)) out.push_back(std::move(g));
}

// The layer when the cell has it and it holds a shape.
const Layer* filled(const Cell& cell, LayerId id) {
    const Layer* l = cell.layer(id);
    return l && !l->shapes().empty() ? l : nullptr;
}

// What a recipe derives from the source layer: for Grown the shapes from
// position `from` on, grown; for a complement always the whole of it.
std::vector<Shape> derive(const Layer& source, Kind kind, int32_t amount, size_t from) {
    // Grown uses only shapes from index `from` on. A complement ignores `from` and covers the
    // whole layer; it is empty when enclosure_complement has no result.
    std::vector<Shape> out;
    if (kind == Kind::Grown) {
        for (size_t i = from; i < source.shapes().size(); ++i) grow_into(source.shapes()[i], amount, out);
    } else if (std::optional<geo::Boundary> c = enclosure_complement(source.boundary(), amount, geo::AABB::empty())) {
        // The complement's hole-free pieces are copied in their pushed order.
        out = c->shapes();
    }
    return out;
}

RegionRecipes& recipes(InteractionBoundary& e, bool forbidden) {
    return forbidden ? e.forbidden_recipes() : e.required_recipes();
}

void merge(InteractionBoundary& e, bool forbidden, const std::vector<Shape>& region) {
    if (forbidden)
        e.merge_forbidden(region);
    else
        e.merge_required(region);
}

// Matches kind and amount only, returning the first such recipe; required and forbidden sets are
// searched separately by the caller's choice.
std::vector<RegionRecipe>::iterator find_rule(RegionRecipes& r, Kind kind, int32_t amount) {
    return std::find_if(r.list.begin(), r.list.end(),
                        [&](const RegionRecipe& x) { return x.kind == kind && x.amount == amount; });
}

// Adds the whole contribution of a recipe over the source's current shapes.
void add_whole(InteractionBoundary& e, bool forbidden, Kind kind, int32_t amount, const Layer& source) {
    // Works on a copy and writes it back last, so the recipes stored after the call are the ones
    // computed here, whatever the entry holds after the merge.
    RegionRecipes r = recipes(e, forbidden);
    const uint64_t n = source.shapes().size();
    auto it = find_rule(r, kind, amount);
    // For example a Grown 50 recipe counting 4 shapes, with the source still at 4 shapes, is
    // already in the region and is skipped.
    if (r.known && it != r.list.end() && it->source_shapes == n) return;  // already in: a union takes it once
    merge(e, forbidden, derive(source, kind, amount, 0));
    // When the recipes are unknown nothing is recorded: the region's content can no longer be
    // described, and later calls merge again.
    if (r.known) {
        if (it == r.list.end())
            r.list.push_back({kind, amount, n});
        else if (kind == Kind::Grown)
            it->source_shapes = n;  // the whole covers the part it had
        else
            r.known = false;  // two different complements
    }
    recipes(e, forbidden) = std::move(r);
}

// Merges one new source shape (the n-th), grown, into a target's entry.
void add_delta(InteractionBoundary& e, bool forbidden, int32_t amount, const Shape& delta, uint64_t n) {
    // `n` is the delta's 1-based position in its layer. A recipe counting n-1 becomes n, one
    // counting n means the delta is already in, a first shape (n == 1) starts a recipe, and any
    // gap makes the recipes unknown.
    RegionRecipes r = recipes(e, forbidden);
    auto it = find_rule(r, Kind::Grown, amount);
    if (r.known && it != r.list.end() && it->source_shapes == n) return;
    std::vector<Shape> grown;
    grow_into(delta, amount, grown);
    merge(e, forbidden, grown);
    if (r.known) {
        if (it != r.list.end() && it->source_shapes + 1 == n)
            it->source_shapes = n;
        else if (it == r.list.end() && n == 1)
            r.list.push_back({Kind::Grown, amount, 1});
        else
            r.known = false;
    }
    recipes(e, forbidden) = std::move(r);
}


// ---- rebuild ------------------------------------------------------------

using library::FoundryTerm;

// Fresh entries exist only for stale layers, so stale() returns null for up-to-date layers and
// rules aimed at them are skipped.
struct Rebuild {
    const Cell& cell;
    bool foundry;
    std::unordered_map<LayerId, Entries> fresh;  // one per stale layer

    Entries* stale(LayerId id) {
        auto it = fresh.find(id);
        return it == fresh.end() ? nullptr : &it->second;
    }
    void apply_spacing(LayerId target, LayerId source, int32_t t) {
        Entries* entries = stale(target);
        const Layer* s = filled(cell, source);
        if (!entries || !s) return;
        // The entry keyed by the source is created on first use; spacing forbids the source's
        // shapes grown by the threshold.
        add_whole((*entries)[source], true, Kind::Grown, t, *s);
        if (foundry) (*entries)[source].note_foundry_term({FoundryTerm::Kind::Spacing, t});
    }
};

// ---- incremental update -------------------------------------------------

// One region the new shape's own layer receives from another layer.
struct Wanted {
    // The layer the region is derived from; for intra-layer spacing it is the new shape's own
    // layer.
    LayerId source;
    bool forbidden;
    Kind kind;
    int32_t amount;
};

// The source's recipe count when the entry can be brought up to date by
// growing the shapes added since; false when it must be recomputed.
bool can_extend(InteractionBoundary& e, const std::vector<const Wanted*>& wanted, const Cell& cell) {
    // A pending complement has not yet been merged into the forbidden region, so its content
    // cannot be extended.
    if (e.pending_complement()) return false;
    for (bool forbidden : {true, false}) {
        RegionRecipes& r = recipes(e, forbidden);
        // Both sides must be known, every wanted rule must have a recipe whose count does not
        // exceed the source's current count, complements must be current, and no recipe may exist
        // beyond the wanted ones.
        if (!r.known) return false;
        size_t count = 0;
        for (const Wanted* w : wanted) {
            if (w->forbidden != forbidden) continue;
            ++count;
            auto it = find_rule(r, w->kind, w->amount);
            if (it == r.list.end()) return false;
            const uint64_t now = cell.layer(w->source)->shapes().size();
            if (it->source_shapes > now) return false;
            if (it->source_shapes < now && w->kind != Kind::Grown) return false;
        }
        // `wanted` is deduplicated by the caller, so equal counts mean the recipe list holds
        // exactly the wanted rules.
        if (count != r.list.size()) return false;
    }
    return true;
}

// Only valid after can_extend returned true: every find_rule result here is a real recipe.
void extend(InteractionBoundary& e, const std::vector<const Wanted*>& wanted, const Cell& cell) {
    for (const Wanted* w : wanted) {
        RegionRecipes r = recipes(e, w->forbidden);
        auto it = find_rule(r, w->kind, w->amount);
        const Layer& source = *cell.layer(w->source);
        if (it->source_shapes == source.shapes().size()) continue;
        // Merges only shapes added since the recorded count; a current complement is skipped by
        // the equality check above.
        merge(e, w->forbidden, derive(source, w->kind, w->amount, it->source_shapes));
        it->source_shapes = source.shapes().size();
        recipes(e, w->forbidden) = std::move(r);
    }
}

}  // namespace

void rebuild_interaction_cache(Cell& cell, const tech::Technology& tech) {
    const uint64_t r = tech.rule_revision();
    const uint64_t v = cell.version();
    Rebuild rb{cell, tech.rule_reading() == tech::RuleReading::Foundry, {}};
    // A layer is stale when its stamps do not match this revision and cell version; only those get
    // new entries.
    for (const auto& [id, layer] : cell.layers())
        if (!layer.is_up_to_date(r, v)) rb.fresh.emplace(id, Entries{});
    // Nothing stale: the existing entries are kept untouched.
    if (rb.fresh.empty()) return;

    for (const tech::RuleEntry& e : tech.rules()) {
        // Disabled rules and intra-layer rules contribute nothing here.
        if (!e.enabled || !e.rule.scope.is_inter_layer()) continue;
        const LayerId a = e.rule.scope.layer(), b = *e.rule.scope.other();
        const int32_t amount = amount_of(e.rule.kind.threshold());
        if (e.rule.kind.tag() == rules::RuleKind::Tag::MinSpacing) {
            // Spacing is symmetric: each layer is forbidden from the other's shapes grown by the
            // threshold.
            rb.apply_spacing(a, b, amount);
            rb.apply_spacing(b, a, amount);
        } else if (e.rule.kind.tag() == rules::RuleKind::Tag::MinEnclosure) {
            // The scope's own layer is the outer one: the outer layer requires the inner shapes
            // grown by the amount, and the inner layer is forbidden from the outer's enclosure
            // complement.
            const LayerId outer = a, inner = b;
            if (Entries* entries = rb.stale(outer))
                if (const Layer* i = filled(cell, inner)) add_whole((*entries)[inner], false, Kind::Grown, amount, *i);
            if (Entries* entries = rb.stale(inner))
                if (const Layer* o = cell.layer(outer))
                    if (!o->shapes().empty()) {
                        add_whole((*entries)[outer], true, Kind::EnclosureComplement, amount, *o);
                        if (rb.foundry) (*entries)[outer].note_foundry_term({FoundryTerm::Kind::Enclosure, amount});
                    }
        }
    }
    // Layers with no applicable rule end with an empty map; every stale layer is stamped with this
    // revision and version.
    for (auto& [id, entries] : rb.fresh) {
        Layer& layer = *cell.layer(id);
        layer.interactions = std::move(entries);
        layer.built_rule_revision = r;
        layer.built_cell_version = v;
    }
}

void update_cache_for_new_shape(Cell& cell, const tech::Technology& tech, LayerId n_id, const Shape& shape) {
    if (!cell.layer(n_id)) return;
    const uint64_t n_count = cell.layer(n_id)->shapes().size();
    std::vector<Wanted> wanted;  // the layer's own regions, in rule order
    const bool foundry = tech.rule_reading() == tech::RuleReading::Foundry;

    // Target entries: the other layers take the new shape's contribution.
    const auto target = [&](LayerId t) -> InteractionBoundary* {
        // operator[] creates the other layer's entry for the new shape's layer on first use.
        if (t == n_id) return nullptr;  // the layer's own entries are recomputed below
        Layer* l = cell.layer(t);
        return l ? &l->interactions[n_id] : nullptr;
    };
    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled || !e.rule.scope.involves(n_id)) continue;
        const int32_t amount = amount_of(e.rule.kind.threshold());
        const rules::RuleScope& scope = e.rule.scope;
        if (e.rule.kind.tag() == rules::RuleKind::Tag::MinSpacing) {
            // Intra-layer spacing makes the layer forbidden from its own shapes grown.
            if (!scope.is_inter_layer()) {
                wanted.push_back({n_id, true, Kind::Grown, amount});
                continue;
            }
            const LayerId x = scope.layer() == n_id ? *scope.other() : scope.layer();
            if (InteractionBoundary* t = target(x)) {
                add_delta(*t, true, amount, shape, n_count);
                if (foundry) t->note_foundry_term({FoundryTerm::Kind::Spacing, amount});
            }
            // The own layer asks for a region only from a source that holds shapes.
            if (filled(cell, x)) wanted.push_back({x, true, Kind::Grown, amount});
        } else if (e.rule.kind.tag() == rules::RuleKind::Tag::MinEnclosure && scope.is_inter_layer()) {
            const LayerId outer = scope.layer(), inner = *scope.other();
            if (inner != n_id) {  // the new shape is on the outer layer
                if (InteractionBoundary* t = target(inner)) {
                    // The outer layer holds a shape now, so the complement
                    // exists (a grown box minus something smaller); it is
                    // computed when first needed (settle_pending).
                    t->replace_forbidden(geo::Boundary());
                    // More outer metal changes the complement as a whole, so the old forbidden
                    // region is dropped and the recipe counts 0 shapes until it is settled.
                    t->forbidden_recipes() = RegionRecipes{{{Kind::EnclosureComplement, amount, 0}}, true};
                    t->set_pending_complement(amount);
                    if (foundry) t->note_foundry_term({FoundryTerm::Kind::Enclosure, amount});
                }
                if (filled(cell, inner)) wanted.push_back({inner, false, Kind::Grown, amount});
            } else {  // the new shape is on the inner layer
                // An inner shape grows the outer layer's required region by one delta.
                if (InteractionBoundary* t = target(outer)) add_delta(*t, false, amount, shape, n_count);
                if (filled(cell, outer)) wanted.push_back({outer, true, Kind::EnclosureComplement, amount});
            }
        }
    }

    // The layer's own entries: kept and extended where their derivation is
    // unchanged, recomputed otherwise; entries no rule asks for go.
    Layer& own = *cell.layer(n_id);
    // Each source once, in first-rule order.
    std::vector<LayerId> sources;
    for (const Wanted& w : wanted)
        if (std::find(sources.begin(), sources.end(), w.source) == sources.end()) sources.push_back(w.source);
    Entries next;
    for (LayerId s : sources) {
        std::vector<const Wanted*> mine;
        // Identical rules (same side, kind and amount) count once, matching the single recipe
        // add_whole would record for them.
        for (const Wanted& w : wanted)
            if (w.source == s &&
                std::none_of(mine.begin(), mine.end(), [&](const Wanted* m) {
                    return m->forbidden == w.forbidden && m->kind == w.kind && m->amount == w.amount;
                }))
                mine.push_back(&w);
        const auto note_terms = [&](InteractionBoundary& e) {
            if (!foundry) return;
            for (const Wanted* w : mine)
                if (w->forbidden)
                    e.note_foundry_term({w->kind == Kind::Grown ? FoundryTerm::Kind::Spacing : FoundryTerm::Kind::Enclosure,
                                         w->amount});
        };
        auto old = own.interactions.find(s);
        // An extendable entry is kept and grown by the new source shapes; otherwise it is rebuilt
        // from the source's whole layer.
        if (old != own.interactions.end() && can_extend(old->second, mine, cell)) {
            extend(old->second, mine, cell);
            note_terms(old->second);
            next.emplace(s, std::move(old->second));
            continue;
        }
        InteractionBoundary fresh;
        for (const Wanted* w : mine) add_whole(fresh, w->forbidden, w->kind, w->amount, *cell.layer(s));
        note_terms(fresh);
        next.emplace(s, std::move(fresh));
    }
    // Sources no rule asks for any more are dropped with the old map.
    own.interactions = std::move(next);
    // The stamps are cleared, so this layer no longer carries a rule revision and cell version of
    // its own.
    own.built_rule_revision.reset();
    own.built_cell_version.reset();
}

// With `only` set, just that layer's entries are settled; ids are collected first, before the
// layers are walked.
void settle_pending(Cell& cell, std::optional<LayerId> only) {
    std::vector<LayerId> ids;
    for (const auto& [id, layer] : cell.layers())
        if (!only || id == *only) ids.push_back(id);
    for (LayerId id : ids) {
        for (auto& [source, entry] : cell.layer(id)->interactions) {
            if (!entry.pending_complement()) continue;
            const int32_t m = *entry.pending_complement();
            const Layer* outer = cell.layer(source);
            // Copied before the merge and written back at the end, like add_whole's recipes.
            RegionRecipes r = entry.forbidden_recipes();
            // With the outer layer gone, nothing is merged and the recipes become unknown, so the
            // entry is rebuilt rather than extended later.
            if (outer)
                if (std::optional<geo::Boundary> c = enclosure_complement(outer->boundary(), m, geo::AABB::empty()))
                    entry.merge_forbidden(*c);
            entry.set_pending_complement(std::nullopt);
            auto it = find_rule(r, Kind::EnclosureComplement, m);
            // On success the complement recipe counts the outer layer's current shapes, which lets
            // can_extend accept it again.
            if (r.known && it != r.list.end() && outer)
                it->source_shapes = outer->shapes().size();
            else
                r.known = false;
            entry.forbidden_recipes() = std::move(r);
        }
    }
}

}  // namespace qel::cache
