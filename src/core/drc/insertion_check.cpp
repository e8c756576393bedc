#include "drc/insertion_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "drc/checks/run_drc.hpp"
#include "drc/rule_table.hpp"
#include "geo/predicates.hpp"
#include "util/number_format.hpp"
#include "util/overload.hpp"
#include "util/interruption.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc {

using namespace qel::rules;
using ids::LayerId;

std::string violation_fingerprint(const Violation& v) {
    const LayerId l = v.location.layer;
    const std::string other =
        v.location.other_layer ? fmt::format("{}:{}", v.location.other_layer->layer, v.location.other_layer->datatype)
                               : std::string("-");
    return fmt::format("{}|{}:{}|{}|{}|{:.3f}", v.rule.name, l.layer, l.datatype, other, v.message, v.actual_dbu);
}

std::string insertion_warning_text(const Violation& v) {
    const LayerId l = v.location.layer;
    const std::string second = v.location.other_layer ? fmt::format(" ↔ L{}:{}", v.location.other_layer->layer,
                                                                     v.location.other_layer->datatype)
                                                       : std::string();
    return fmt::format("DRC [{}] L{}:{}{}  actual={}  required={}  — {}", v.rule.name, l.layer, l.datatype, second,
                       util::shortest_decimal(v.actual_dbu), v.required_dbu, v.message);
}

namespace {

std::vector<Violation> new_ones(const DrcResult& after, const std::unordered_set<std::string>& before) {
    std::vector<Violation> out;
    for (const Violation& v : after.violations)
        if (!before.contains(violation_fingerprint(v))) out.push_back(v);
    return out;
}

}  // namespace

// ---- the incremental checker ------------------------------------------------
//
// Why a local recomputation gives the full answer. Every check's findings
// are a function of a few complete objects: an island of touching material
// (width; same-layer spacing pairs; enclosure residues) or a single shape
// (grid, angle, cross-layer pairs). A new shape changes only the islands it
// touches, and only findings within the rule's reach of them (its row of
// drc/rule_table). So for each rule we take the shapes that can matter —
// the cluster of touching boxes
// around the new shape, everything within the rule's distance of it, and
// the complete clusters of those, so that every island taken is whole — in
// the order the layer gathers them, and run the check's list form on that
// selection without and with the new shape. Findings about islands that
// did not change come out of both runs alike; the difference of the two
// runs is the difference of the two full results. The fingerprints of the
// full result are kept as a multiset and patched with that difference.
//
// The order of the new findings is the order of the full result: rules in
// the driver's order, and within a rule the list forms keep the relative
// order of whatever they are given (clusters by first shape, pairs by
// index). When a new shape links several islands that each come out of the
// one union with findings never seen before, the order among those islands
// is the union's, which a whole-layer compaction might list differently.

struct InsertionChecker::State {
    struct ShapeRef {
        uint32_t key_pos;
        uint32_t index;
    };
    struct LayerShapes {
        util::SpatialIndex index;
        std::vector<ShapeRef> refs;
    };

    const library::Cell* cell = nullptr;
    const tech::Technology* tech = nullptr;
    uint64_t version = 0;
    uint64_t revision = 0;
    uint32_t grid = 0;
    size_t tech_layers = 0;
    std::vector<LayerId> keys;  // the layer map's order
    std::unordered_map<LayerId, uint32_t> key_pos;
    std::unordered_map<std::string, uint32_t> fingerprints;  // multiset
    std::unordered_map<uint16_t, LayerShapes> layers;          // built on first use

    bool matches(const library::Cell& c, const tech::Technology& t) const {
        return cell == &c && tech == &t && version == c.version() && revision == t.rule_revision() &&
               grid == t.drc_grid_dbu() && tech_layers == t.layer_count() && keys.size() == c.layers().size();
    }

    void rebuild(const library::Cell& c, const tech::Technology& t, const DrcResult& result) {
        cell = &c;
        tech = &t;
        version = c.version();
        revision = t.rule_revision();
        grid = t.drc_grid_dbu();
        tech_layers = t.layer_count();
        keys.clear();
        key_pos.clear();
        for (const auto& [id, layer] : c.layers()) {
            key_pos.emplace(id, static_cast<uint32_t>(keys.size()));
            keys.push_back(id);
        }
        fingerprints.clear();
        for (const Violation& v : result.violations) ++fingerprints[violation_fingerprint(v)];
        layers.clear();
    }

    static util::IndexBox box_of(const geo::Shape& s) { return geo::index_box(s.aabb()); }

    LayerShapes& shapes_of(const library::Cell& c, uint16_t number) {
        auto [it, fresh] = layers.try_emplace(number);
        if (!fresh) return it->second;
        LayerShapes& ls = it->second;
        std::vector<util::SpatialIndex::Entry> entries;
        for (uint32_t k = 0; k < keys.size(); ++k) {
            if (keys[k].layer != number) continue;
            const auto& shapes = c.layer(keys[k])->shapes();
            for (uint32_t i = 0; i < shapes.size(); ++i) {
                entries.push_back({box_of(shapes[i]), static_cast<uint32_t>(ls.refs.size())});
                ls.refs.push_back({k, i});
            }
        }
        ls.index.insert_many(entries);
        return ls;
    }

    const geo::Shape& shape(const library::Cell& c, ShapeRef r) const { return c.layer(keys[r.key_pos])->shapes()[r.index]; }
};

namespace {

using State = InsertionChecker::State;
using Ids = std::vector<uint32_t>;

util::IndexBox grown(util::IndexBox b, int64_t by) {
    return geo::index_box(geo::grown_box(geo::AABB{{b.min_x, b.min_y}, {b.max_x, b.max_y}}, by));
}

// Every shape connected to the seeds through touching boxes.
Ids closure(const State::LayerShapes& ls, const library::Cell& cell, const State& st, Ids seeds) {
    std::unordered_set<uint32_t> seen(seeds.begin(), seeds.end());
    Ids out(seen.begin(), seen.end());
    for (size_t k = 0; k < out.size(); ++k) {
        const util::IndexBox b = State::box_of(st.shape(cell, ls.refs[out[k]]));
        ls.index.query(b, [&](uint32_t id) {
            if (seen.insert(id).second) out.push_back(id);
        });
    }
    return out;
}

// The shapes whose boxes come within `reach` (closed boxes grown by reach)
// of any of the given boxes.
Ids near(const State::LayerShapes& ls, const std::vector<util::IndexBox>& boxes, int64_t reach) {
    std::unordered_set<uint32_t> seen;
    Ids out;
    for (const util::IndexBox& b : boxes)
        ls.index.query(grown(b, reach), [&](uint32_t id) {
            if (seen.insert(id).second) out.push_back(id);
        });
    return out;
}

std::vector<util::IndexBox> boxes_of(const State::LayerShapes& ls, const library::Cell& cell, const State& st,
                                     const Ids& ids) {
    std::vector<util::IndexBox> out;
    out.reserve(ids.size());
    for (uint32_t id : ids) out.push_back(State::box_of(st.shape(cell, ls.refs[id])));
    return out;
}

util::IndexBox hull(const std::vector<util::IndexBox>& boxes) {
    util::IndexBox h{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const util::IndexBox& b : boxes)
        h = {std::min(h.min_x, b.min_x), std::min(h.min_y, b.min_y), std::max(h.max_x, b.max_x),
             std::max(h.max_y, b.max_y)};
    return h;
}

Ids merged(Ids a, const Ids& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
    return a;
}

// The selected shapes in gathering order, without `skip` (the new shape,
// for the run before the insertion) when given.
std::vector<geo::Shape> gathered(const State::LayerShapes& ls, const library::Cell& cell, const State& st, Ids ids,
                                 std::optional<uint32_t> skip) {
    std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) {
        const State::ShapeRef ra = ls.refs[a], rb = ls.refs[b];
        return ra.key_pos != rb.key_pos ? ra.key_pos < rb.key_pos : ra.index < rb.index;
    });
    std::vector<geo::Shape> out;
    out.reserve(ids.size());
    for (uint32_t id : ids)
        if (!skip || id != *skip) out.push_back(st.shape(cell, ls.refs[id]));
    return out;
}

struct Delta {
    std::vector<Violation> before, after;
};

// The new shape in its layer number's index, and the island it joined.
struct Around {
    State& st;
    const library::Cell& cell;
    const State::LayerShapes& own;
    uint16_t number;  // of the new shape's layer
    uint32_t sid;
    Ids own_cluster;
};

// The shapes a rule's reach takes around the new shape, per side.
struct Selection {
    const State::LayerShapes* primary_layer = nullptr;
    Ids primary;
    const State::LayerShapes* other_layer = nullptr;
    Ids other;
    bool same_list = false;
};

Selection select(const Around& at, Reach reach, const DRCRule& rule) {
    State& st = at.st;
    const library::Cell& cell = at.cell;
    const State::LayerShapes& own = at.own;
    const LayerId a = rule.scope.layer();
    const std::optional<LayerId> o = rule.scope.other();
    const int64_t within = int64_t(rule.kind.threshold()) - 1;  // closer than the threshold
    const std::vector<util::IndexBox> sbox{State::box_of(st.shape(cell, own.refs[at.sid]))};
    Selection sel;
    switch (reach) {
        case Reach::Shape:
            sel.primary_layer = &own;
            sel.primary = {at.sid};
            break;
        case Reach::Island:
            sel.primary_layer = &own;
            sel.primary = at.own_cluster;
            break;
        case Reach::IslandsNear:
            sel.primary_layer = &own;
            sel.primary = closure(own, cell, st, merged(at.own_cluster, near(own, boxes_of(own, cell, st, at.own_cluster), within)));
            break;
        case Reach::ShapesNear:
            if (a.layer == o->layer) {
                sel.primary_layer = &own;
                sel.primary = merged({at.sid}, near(own, sbox, within));
                sel.same_list = true;
            } else {
                // The new shape's pairs: it on its side, the other layer's
                // shapes within reach on the other.
                const bool on_a = a.layer == at.number;
                const State::LayerShapes& far = st.shapes_of(cell, on_a ? o->layer : a.layer);
                Ids mine{at.sid}, theirs = near(far, sbox, within);
                sel.primary_layer = on_a ? &own : &far;
                sel.other_layer = on_a ? &far : &own;
                sel.primary = on_a ? std::move(mine) : std::move(theirs);
                sel.other = on_a ? std::move(theirs) : std::move(mine);
            }
            break;
        case Reach::IslandsNearBothLayers: {
            // The new shape's island and, on both sides, the islands within
            // reach of it, whole.
            const std::vector<util::IndexBox> zone = boxes_of(own, cell, st, at.own_cluster);
            const Ids mine = closure(own, cell, st, merged(at.own_cluster, near(own, zone, within)));
            if (a.layer == o->layer) {
                sel.primary_layer = &own;
                sel.primary = mine;
                sel.same_list = true;
                break;
            }
            const bool on_a = a.layer == at.number;
            const State::LayerShapes& far = st.shapes_of(cell, on_a ? o->layer : a.layer);
            Ids theirs = closure(far, cell, st, near(far, zone, within));
            sel.primary_layer = on_a ? &own : &far;
            sel.other_layer = on_a ? &far : &own;
            sel.primary = on_a ? mine : std::move(theirs);
            sel.other = on_a ? std::move(theirs) : mine;
            break;
        }
        case Reach::Overlapping: {
            // outer = a, inner = o.
            const State::LayerShapes& outer = st.shapes_of(cell, a.layer);
            const State::LayerShapes& inner = st.shapes_of(cell, o->layer);
            sel.primary_layer = &outer;
            sel.other_layer = &inner;
            const Ids& zone = at.own_cluster;
            if (a.layer == o->layer) {
                sel.primary = sel.other =
                    closure(own, cell, st, merged(zone, near(own, {hull(boxes_of(own, cell, st, zone))}, 0)));
            } else if (&own == &inner) {  // the new shape is inner material
                sel.other = zone;
                sel.primary = closure(outer, cell, st, near(outer, {hull(boxes_of(inner, cell, st, zone))}, 0));
            } else {  // the new shape is outer material
                sel.other = closure(inner, cell, st, near(inner, {hull(boxes_of(outer, cell, st, zone))}, 0));
                sel.primary = sel.other.empty()
                                  ? zone
                                  : closure(outer, cell, st,
                                            merged(zone, near(outer, {hull(boxes_of(inner, cell, st, sel.other))}, 0)));
            }
            break;
        }
    }
    return sel;
}

// The rule's findings over the selection without and with the new shape.
Delta recheck(const Around& at, const tech::Technology& tech, const DRCRule& rule) {
    const ScopeRow& row = scope_row(rule, tech.rule_reading());
    Delta d;
    if (!row.recheck) return d;
    const Selection sel = select(at, row.reach, rule);
    const auto side = [&](const State::LayerShapes* layer, const Ids& ids, bool with_new) {
        if (!layer) return std::vector<geo::Shape>{};
        const bool holds_new = layer == &at.own;
        return gathered(*layer, at.cell, at.st, ids, holds_new && !with_new ? std::optional<uint32_t>(at.sid)
                                                                             : std::nullopt);
    };
    const std::string_view cell_name = at.cell.name;
    for (const bool with_new : {false, true}) {
        const std::vector<geo::Shape> primary = side(sel.primary_layer, sel.primary, with_new);
        const std::vector<geo::Shape> other = side(sel.other_layer, sel.other, with_new);
        (with_new ? d.after : d.before) = row.recheck(GatheredShapes{primary, other, sel.same_list}, cell_name, tech, rule);
    }
    return d;
}

// A finding's place, for telling apart findings of one fingerprint.
std::string place_of(const Violation& v) {
    return std::visit(util::Overload{[](const ViolationPoint& p) { return fmt::format("{},{}", p.x, p.y); },
                                     [](const ViolationEdge& e) {
                                         return fmt::format("{},{},{},{}", e.x0, e.y0, e.x1, e.y1);
                                     },
                                     [](const ViolationRegion& r) {
                                         std::string out;
                                         for (const geo::Vector2& q : r.polygon.vertices())
                                             out += fmt::format("{},{};", q.x, q.y);
                                         return out;
                                     }},
                      v.location.geometry);
}

// What a rule's findings lost and gained between its two runs over one
// selection: per fingerprint, the surplus of one run over the other. A
// finding of both runs is no change even where the selection's rim makes
// it differ from the cell's (a gap between two islands at the rim whose
// shield lies beyond the rim), so only the difference may be applied. Of
// several findings of one fingerprint, those found at the same place in
// both runs are the ones that did not change.
void changes_only(Delta& d) {
    const auto surplus = [](std::vector<Violation>& mine, const std::vector<Violation>& theirs) {
        std::unordered_map<std::string, int64_t> net;
        std::unordered_map<std::string, uint32_t> places;
        for (const Violation& v : mine) ++net[violation_fingerprint(v)];
        for (const Violation& v : theirs) {
            --net[violation_fingerprint(v)];
            ++places[violation_fingerprint(v) + "@" + place_of(v)];
        }
        // Per fingerprint, keep `net` findings: first those whose place the
        // other run has not, then the rest in order.
        std::vector<char> keep(mine.size(), 0);
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < mine.size(); ++k) {
                if (keep[k]) continue;
                auto it = net.find(violation_fingerprint(mine[k]));
                if (it->second <= 0) continue;
                if (pass == 0) {
                    auto p = places.find(it->first + "@" + place_of(mine[k]));
                    if (p != places.end() && p->second > 0) {
                        --p->second;
                        continue;
                    }
                }
                keep[k] = 1;
                --it->second;
            }
        std::vector<Violation> out;
        for (size_t k = 0; k < mine.size(); ++k)
            if (keep[k]) out.push_back(std::move(mine[k]));
        return out;
    };
    std::vector<Violation> gained = surplus(d.after, d.before);
    std::vector<Violation> lost = surplus(d.before, d.after);
    d.after = std::move(gained);
    d.before = std::move(lost);
}

}  // namespace

InsertionChecker::InsertionChecker() = default;
InsertionChecker::~InsertionChecker() = default;
InsertionChecker::InsertionChecker(const InsertionChecker& o)
    : state_(o.state_ ? std::make_unique<State>() : nullptr) {
    // The spatial indexes are rebuilt on demand; copying the fingerprints
    // alone would tie the copy to the original cell, so a copy starts over.
}
InsertionChecker& InsertionChecker::operator=(const InsertionChecker& o) {
    if (this != &o) state_.reset();
    return *this;
}
InsertionChecker::InsertionChecker(InsertionChecker&&) noexcept = default;
InsertionChecker& InsertionChecker::operator=(InsertionChecker&&) noexcept = default;

void InsertionChecker::reset() { state_.reset(); }

std::vector<Violation> InsertionChecker::insert_and_check(library::Cell& cell, const tech::Technology& tech,
                                                          LayerId layer, geo::Shape shape) {
    const bool usable = state_ && state_->matches(cell, tech) && state_->key_pos.contains(layer);
    last_incremental_ = usable;
    if (!usable) {
        // The plain procedure, which also seeds the state for the next call.
        std::unordered_set<std::string> before;
        try {
            for (const Violation& v : checks::run_drc(cell, tech).violations) before.insert(violation_fingerprint(v));
        } catch (const util::Interrupted&) {
            // A stopped check still inserts, as it does from here on (the
            // state, left behind by the cell's version, is rebuilt next time).
            cell.add_shape_unchecked(layer.layer, layer.datatype, std::move(shape));
            throw;
        }
        cell.add_shape_unchecked(layer.layer, layer.datatype, std::move(shape));
        const DrcResult after = checks::run_drc(cell, tech);
        if (!state_) state_ = std::make_unique<State>();
        state_->rebuild(cell, tech, after);
        return new_ones(after, before);
    }
    State& st = *state_;
    const uint16_t L = layer.layer;

    // Make sure the indexes of every layer number the rules will read exist
    // before the insertion, then insert and index the new shape.
    std::vector<uint16_t> numbers{L};
    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled || !e.rule.scope.is_inter_layer()) continue;
        const uint16_t a = e.rule.scope.layer().layer, b = e.rule.scope.other()->layer;
        if (a == L || b == L) numbers.push_back(a == L ? b : a);
    }
    for (uint16_t n : numbers) st.shapes_of(cell, n);
    cell.add_shape_unchecked(layer.layer, layer.datatype, std::move(shape));
    const uint32_t kpos = st.key_pos.at(layer);
    State::LayerShapes& own = st.shapes_of(cell, L);
    const uint32_t sid = static_cast<uint32_t>(own.refs.size());
    own.refs.push_back({kpos, static_cast<uint32_t>(cell.layer(layer)->shapes().size() - 1)});
    own.index.insert(sid, State::box_of(st.shape(cell, own.refs[sid])));

    const Around around{st, cell, own, L, sid, closure(own, cell, st, {sid})};
    std::vector<Delta> deltas;
    // The rules in the driver's order: the implicit ones, then the
    // technology's; only those that read the new shape's layer number.
    for (const DRCRule& rule : implicit_rules(st.keys, tech))
        if (rule.scope.layer().layer == L) deltas.push_back(recheck(around, tech, rule));
    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled || !evaluated(e.rule, tech.rule_reading())) continue;
        const std::optional<LayerId> o = e.rule.scope.other();
        if (e.rule.scope.layer().layer != L && !(o && o->layer == L)) continue;
        deltas.push_back(recheck(around, tech, e.rule));
    }

    for (Delta& d : deltas) changes_only(d);
    // New findings are judged against the full result before the insertion;
    // only then is the multiset moved on to the result after it.
    std::vector<Violation> out;
    for (const Delta& d : deltas)
        for (const Violation& v : d.after)
            if (!st.fingerprints.contains(violation_fingerprint(v))) out.push_back(v);
    for (const Delta& d : deltas) {
        for (const Violation& v : d.before) {
            auto it = st.fingerprints.find(violation_fingerprint(v));
            if (it != st.fingerprints.end() && --it->second == 0) st.fingerprints.erase(it);
        }
        for (const Violation& v : d.after) ++st.fingerprints[violation_fingerprint(v)];
    }
    st.version = cell.version();
    return out;
}

}  // namespace qel::drc
