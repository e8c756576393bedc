#include "drc/insertion_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "drc/checks/angle.hpp"
#include "drc/checks/enclosure.hpp"
#include "drc/checks/grid.hpp"
#include "drc/checks/min_width.hpp"
#include "drc/checks/run_drc.hpp"
#include "drc/checks/spacing.hpp"
#include "util/number_format.hpp"
#include "util/warning_sink.hpp"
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

void warn_insertion_violations(std::span<const Violation> violations) {
    for (const Violation& v : violations) util::warn(insertion_warning_text(v));
}

namespace {

std::vector<Violation> new_ones(const DrcResult& after, const std::unordered_set<std::string>& before) {
    std::vector<Violation> out;
    for (const Violation& v : after.violations)
        if (!before.contains(violation_fingerprint(v))) out.push_back(v);
    return out;
}

}  // namespace

std::vector<Violation> insert_and_check_full(library::Cell& cell, const tech::Technology& tech, LayerId layer,
                                             geo::Shape shape) {
    std::unordered_set<std::string> before;
    for (const Violation& v : checks::run_drc(cell, tech).violations) before.insert(violation_fingerprint(v));
    cell.add_shape_unchecked(layer.layer, layer.datatype, std::move(shape));
    cell.compact_boundaries();
    return new_ones(checks::run_drc(cell, tech), before);
}

// ---- the incremental checker ------------------------------------------------
//
// Why a local recomputation gives the full answer. Every check's findings
// are a function of a few complete objects: an island of touching material
// (width; same-layer spacing pairs; enclosure residues) or a single shape
// (grid, angle, cross-layer pairs). A new shape changes only the islands it
// touches, and only findings within the rule's reach of them. So for each
// rule we take the shapes that can matter — the cluster of touching boxes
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

    static util::IndexBox box_of(const geo::Shape& s) {
        const geo::AABB b = s.aabb();
        return {b.min.x, b.min.y, b.max.x, b.max.y};
    }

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
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp(b.min_x - by), clamp(b.min_y - by), clamp(int64_t(b.max_x) + by), clamp(int64_t(b.max_y) + by)};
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

std::vector<geo::PolygonF64> polygons(const std::vector<geo::Shape>& shapes) {
    std::vector<geo::PolygonF64> out;
    for (const geo::Shape& s : shapes)
        for (geo::PolygonF64& p : s.to_polygon_f64s()) out.push_back(std::move(p));
    return out;
}

struct Delta {
    std::vector<Violation> before, after;
};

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
    // The neighbourhood runs below use the classic list forms; a foundry
    // deck (tech::RuleReading::Foundry) takes the plain procedure.
    const bool usable = tech.rule_reading() == tech::RuleReading::Classic && state_ && state_->matches(cell, tech) &&
                        state_->key_pos.contains(layer);
    last_incremental_ = usable;
    last_check_seconds_ = 0.0;
    if (!usable) {
        // The plain procedure, which also seeds the state for the next call.
        std::unordered_set<std::string> before;
        for (const Violation& v : checks::run_drc(cell, tech).violations) before.insert(violation_fingerprint(v));
        cell.add_shape_unchecked(layer.layer, layer.datatype, std::move(shape));
        cell.compact_boundaries();
        const DrcResult after = checks::run_drc(cell, tech);
        if (!state_) state_ = std::make_unique<State>();
        state_->rebuild(cell, tech, after);
        return new_ones(after, before);
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    State& st = *state_;
    const uint16_t L = layer.layer;
    const std::string_view cell_name = cell.name;

    // Make sure the indexes of every layer number the rules will read exist
    // before the insertion, then insert and index the new shape.
    std::vector<uint16_t> numbers{L};
    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled || !e.rule.scope.is_inter_layer()) continue;
        const uint16_t a = e.rule.scope.layer().layer, b = e.rule.scope.other()->layer;
        if (a == L || b == L) numbers.push_back(a == L ? b : a);
    }
    for (uint16_t n : numbers) st.shapes_of(cell, n);
    const Clock::time_point t1 = Clock::now();
    cell.add_shape_unchecked(layer.layer, layer.datatype, std::move(shape));
    cell.compact_boundaries();
    const Clock::time_point t2 = Clock::now();
    const uint32_t kpos = st.key_pos.at(layer);
    State::LayerShapes& own = st.shapes_of(cell, L);
    const uint32_t sid = static_cast<uint32_t>(own.refs.size());
    own.refs.push_back({kpos, static_cast<uint32_t>(cell.layer(layer)->shapes().size() - 1)});
    const geo::Shape& s = st.shape(cell, own.refs[sid]);
    own.index.insert(sid, State::box_of(s));

    std::vector<Delta> deltas;
    const auto add = [&](Delta d) { deltas.push_back(std::move(d)); };

    // Implicit grid and angle rules: one per layer key of this number.
    if (const uint32_t g = tech.drc_grid_dbu(); g != 0) {
        for (const LayerId& k : st.keys) {
            if (k.layer != L) continue;
            const DRCRule rule{fmt::format("grid.{}", k.layer), RuleKind::grid_alignment(g), RuleScope::intra_layer(k),
                               Severity::Error};
            Delta d;
            checks::grid_violations_of_shape(s, cell_name, k.layer, k.datatype, rule, g, d.after);
            add(std::move(d));
        }
    }
    bool explicit_angle = false;
    for (const tech::RuleEntry& e : tech.rules())
        explicit_angle = explicit_angle || (e.enabled && e.rule.kind.tag() == RuleKind::Tag::Angle &&
                                            !e.rule.scope.is_inter_layer() && e.rule.scope.layer().layer == L);
    if (!explicit_angle) {
        for (const LayerId& k : st.keys) {
            if (k.layer != L) continue;
            const DRCRule rule{fmt::format("angle.{}", k.layer), RuleKind::angle(45), RuleScope::intra_layer(k),
                               Severity::Error};
            Delta d;
            checks::angle_violations_of_shape(s, cell_name, k.layer, k.datatype, rule, d.after);
            add(std::move(d));
        }
    }

    const Ids own_cluster = closure(own, cell, st, {sid});
    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled) continue;
        const DRCRule& rule = e.rule;
        const LayerId a = rule.scope.layer();
        const std::optional<LayerId> o = rule.scope.other();
        const uint32_t t = rule.kind.threshold();
        const bool on_a = a.layer == L, on_o = o && o->layer == L;
        if (!on_a && !on_o) continue;
        Delta d;
        switch (rule.kind.tag()) {
            case RuleKind::Tag::MinWidth: {
                if (o) break;
                d.before = checks::min_width_of_shapes(gathered(own, cell, st, own_cluster, sid), cell_name, a.layer,
                                                       a.datatype, rule, t);
                d.after = checks::min_width_of_shapes(gathered(own, cell, st, own_cluster, std::nullopt), cell_name,
                                                      a.layer, a.datatype, rule, t);
                break;
            }
            case RuleKind::Tag::MinSpacing: {
                if (!o) {
                    const Ids reach = near(own, boxes_of(own, cell, st, own_cluster), int64_t(t) - 1);
                    const Ids sel = closure(own, cell, st, merged(own_cluster, reach));
                    d.before = checks::min_spacing_of_polygons(polygons(gathered(own, cell, st, sel, sid)),
                                                               cell_name, tech, a.layer, a.datatype, rule, t);
                    d.after = checks::min_spacing_of_polygons(polygons(gathered(own, cell, st, sel, std::nullopt)),
                                                              cell_name, tech, a.layer, a.datatype, rule, t);
                    break;
                }
                const std::vector<util::IndexBox> sbox{State::box_of(s)};
                if (a.layer == o->layer) {
                    const Ids sel = merged({sid}, near(own, sbox, int64_t(t) - 1));
                    const auto before = polygons(gathered(own, cell, st, sel, sid));
                    const auto after = polygons(gathered(own, cell, st, sel, std::nullopt));
                    d.before = checks::min_spacing_cross_of_polygons(before, before, true, cell_name, tech, a.layer,
                                                                     a.datatype, o->layer, o->datatype, rule, t);
                    d.after = checks::min_spacing_cross_of_polygons(after, after, true, cell_name, tech, a.layer,
                                                                    a.datatype, o->layer, o->datatype, rule, t);
                } else if (on_a) {
                    State::LayerShapes& other = st.shapes_of(cell, o->layer);
                    const auto bs = polygons(gathered(other, cell, st, near(other, sbox, int64_t(t) - 1), std::nullopt));
                    d.after = checks::min_spacing_cross_of_polygons(polygons({s}), bs, false, cell_name, tech, a.layer,
                                                                    a.datatype, o->layer, o->datatype, rule, t);
                } else {
                    State::LayerShapes& other = st.shapes_of(cell, a.layer);
                    const auto as = polygons(gathered(other, cell, st, near(other, sbox, int64_t(t) - 1), std::nullopt));
                    d.after = checks::min_spacing_cross_of_polygons(as, polygons({s}), false, cell_name, tech, a.layer,
                                                                    a.datatype, o->layer, o->datatype, rule, t);
                }
                break;
            }
            case RuleKind::Tag::MinEnclosure: {
                if (!o) break;
                // outer = a, inner = o.
                State::LayerShapes& outer = st.shapes_of(cell, a.layer);
                State::LayerShapes& inner = st.shapes_of(cell, o->layer);
                Ids osel, isel;
                if (a.layer == o->layer) {
                    osel = isel = closure(own, cell, st, merged(own_cluster, near(own, {hull(boxes_of(own, cell, st, own_cluster))}, 0)));
                } else if (on_o) {  // the new shape is inner material
                    isel = own_cluster;
                    osel = closure(outer, cell, st, near(outer, {hull(boxes_of(inner, cell, st, isel))}, 0));
                } else {  // the new shape is outer material
                    const Ids& zo = own_cluster;
                    isel = closure(inner, cell, st, near(inner, {hull(boxes_of(outer, cell, st, zo))}, 0));
                    osel = isel.empty() ? zo
                                        : closure(outer, cell, st,
                                                  merged(zo, near(outer, {hull(boxes_of(inner, cell, st, isel))}, 0)));
                }
                const std::optional<uint32_t> skip_o = on_a ? std::optional<uint32_t>(sid) : std::nullopt;
                const std::optional<uint32_t> skip_i = on_o ? std::optional<uint32_t>(sid) : std::nullopt;
                const auto ob = polygons(gathered(outer, cell, st, osel, skip_o));
                const auto ib = polygons(gathered(inner, cell, st, isel, skip_i));
                const auto oa = polygons(gathered(outer, cell, st, osel, std::nullopt));
                const auto ia = polygons(gathered(inner, cell, st, isel, std::nullopt));
                d.before = checks::min_enclosure_of_polygons(ob, ib, cell_name, tech, a.layer, a.datatype, o->layer,
                                                             o->datatype, rule, t);
                d.after = checks::min_enclosure_of_polygons(oa, ia, cell_name, tech, a.layer, a.datatype, o->layer,
                                                            o->datatype, rule, t);
                break;
            }
            case RuleKind::Tag::GridAlignment:
                if (!o) checks::grid_violations_of_shape(s, cell_name, a.layer, a.datatype, rule, t, d.after);
                break;
            case RuleKind::Tag::Angle:
                if (!o) checks::angle_violations_of_shape(s, cell_name, a.layer, a.datatype, rule, d.after);
                break;
            case RuleKind::Tag::MinNotch:
            case RuleKind::Tag::MinArea: break;
        }
        add(std::move(d));
    }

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
    last_check_seconds_ = std::chrono::duration<double>((t1 - t0) + (Clock::now() - t2)).count();
    return out;
}

}  // namespace qel::drc
