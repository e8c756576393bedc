#include "drc/design_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "drc/checks/run_drc.hpp"
#include "geo/aabb.hpp"
#include "library/hierarchy.hpp"
#include "util/spatial_index.hpp"

namespace qel::drc {

using rules::RuleKind;
using rules::Violation;

uint32_t rule_reach(const tech::Technology& tech) {
    uint32_t h = 0;
    for (const tech::RuleEntry& e : tech.rules()) {
        if (!e.enabled) continue;
        // Width and enclosure read islands (shapes whose boxes touch,
        // unioned) one at a time: their reach is touching, 0. Spacing pairs
        // islands whose boxes come closer than the threshold.
        if (e.rule.kind.tag() == RuleKind::Tag::MinSpacing) h = std::max(h, e.rule.kind.threshold());
    }
    return h;
}

namespace {

// ---- placement classes ------------------------------------------------------

// The common period of every grid the checks use: a grid finding depends on
// the absolute position, so results are shared only between placements
// whose offsets agree modulo it. 0 when it does not fit (no sharing across
// offsets then).
int64_t grid_period(const tech::Technology& tech) {
    constexpr int64_t kLimit = int64_t{1} << 30;
    int64_t period = 1;
    const auto take = [&](uint32_t g) {
        if (g == 0 || g > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) || period == 0) return;
        period = std::lcm(period, int64_t{g});
        if (period > kLimit) period = 0;
    };
    take(tech.drc_grid_dbu());
    for (const tech::RuleEntry& e : tech.rules())
        if (e.enabled && e.rule.kind.tag() == RuleKind::Tag::GridAlignment && !e.rule.scope.is_inter_layer())
            take(e.rule.kind.threshold());
    return period;
}

int32_t phase_of(int32_t v, int64_t period) {
    if (period == 0) return v;
    int64_t r = v % period;
    if (r < 0) r += period;
    return static_cast<int32_t>(r);
}

// One class of placements of a cell: orientation and offset modulo the
// grid period. Its findings are kept in the coordinates of the placement
// (offset = phase).
struct Key {
    ids::CellId cell;
    geo::Orientation orientation;
    int32_t px, py;
    friend bool operator==(const Key&, const Key&) = default;
};
struct KeyHash {
    size_t operator()(const Key& k) const {
        uint64_t h = std::hash<ids::CellId>{}(k.cell);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(k.orientation);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.px);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.py);
        return static_cast<size_t>(h);
    }
};

// ---- moving findings ----------------------------------------------------------

int32_t wrap_add(int32_t a, int64_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(static_cast<int64_t>(d)));
}

// The finding `v` of a placement moved by (dx, dy): geometry moved, and the
// texts that quote coordinates (grid and angle findings) written anew.
Violation moved(const Violation& v, int64_t dx, int64_t dy, const std::string& cell_name) {
    Violation out = v;
    out.location.cell_name = cell_name;
    if (dx == 0 && dy == 0) return out;
    if (auto* p = std::get_if<rules::ViolationPoint>(&out.location.geometry)) {
        p->x = wrap_add(p->x, dx);
        p->y = wrap_add(p->y, dy);
        if (v.rule.kind.tag() == RuleKind::Tag::GridAlignment)
            out.message = fmt::format("Vertex ({},{}) is not on grid {} DBU", p->x, p->y, v.required_dbu);
    } else if (auto* e = std::get_if<rules::ViolationEdge>(&out.location.geometry)) {
        e->x0 = wrap_add(e->x0, dx);
        e->y0 = wrap_add(e->y0, dy);
        e->x1 = wrap_add(e->x1, dx);
        e->y1 = wrap_add(e->y1, dy);
        if (v.rule.kind.tag() == RuleKind::Tag::Angle) {
            const size_t tail = v.message.find(" has angle");
            if (tail != std::string::npos)
                out.message = fmt::format("Edge ({},{})→({},{})", e->x0, e->y0, e->x1, e->y1) + v.message.substr(tail);
        }
    } else if (auto* r = std::get_if<rules::ViolationRegion>(&out.location.geometry)) {
        for (geo::Vector2& p : r->polygon.mutable_vertices()) {
            p.x += static_cast<double>(dx);
            p.y += static_cast<double>(dy);
        }
    }
    return out;
}

// ---- per-cell structure -----------------------------------------------------------

// One piece of a cell's content, in the cell's coordinates: a shape of the
// cell or of an instance opened below it, or an instance (of any depth)
// kept whole.
struct Item {
    const geo::Shape* shape = nullptr;  // null for an instance
    ids::LayerId layer;
    ids::CellId child;
    geo::Translate t;  // placement relative to the planned cell
    geo::AABB box;
};

// What of a cell can be reused: its content as pieces in the order
// Library::flatten emits them, where every instance left whole meets
// nothing within the reach (an isolated instance), and everything else is
// shapes checked in place. An instance that meets something is opened (its
// shapes and instances take its place), again and again until nothing
// changes: a row that touches its neighbours still reuses the cells inside
// it that touch nothing. Independent of where the cell is placed (boxes
// only move and turn).
struct CellPlan {
    std::vector<Item> items;
};

geo::AABB grown(const geo::AABB& b, uint32_t h) {
    const int64_t d = h;
    const auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    };
    return {{clamp(b.min.x - d), clamp(b.min.y - d)}, {clamp(b.max.x + d), clamp(b.max.y + d)}};
}

util::IndexBox index_box(const geo::AABB& b) { return {b.min.x, b.min.y, b.max.x, b.max.y}; }

// The pieces of `cell` placed by t, in flatten's order: the shapes layer by
// layer (map order), then the instances with geometry.
void append_content(const library::Library& lib, const library::Cell& cell, const geo::Translate& t,
                    const std::unordered_map<ids::CellId, geo::AABB>& boxes, std::vector<Item>& out) {
    const bool identity = t == geo::Translate{};
    for (const auto& [layer_id, layer] : cell.layers())
        for (const geo::Shape& s : layer.shapes())
            out.push_back({&s, layer_id, {}, t, identity ? s.aabb() : s.aabb().transform(t)});
    for (const library::Instance& inst : cell.instances()) {
        auto it = boxes.find(inst.cell_id);
        if (it == boxes.end() || it->second.is_empty() || !lib.get_cell(inst.cell_id)) continue;
        const geo::Translate placed = t + inst.translate;
        out.push_back({nullptr, {}, inst.cell_id, placed, it->second.transform(placed)});
    }
}

CellPlan plan_cell(const library::Library& lib, const library::Cell& cell,
                   const std::unordered_map<ids::CellId, geo::AABB>& boxes, uint32_t h) {
    CellPlan plan;
    append_content(lib, cell, geo::Translate{}, boxes, plan.items);
    if (cell.instances().empty()) return plan;
    std::vector<Item> next;
    while (true) {
        util::SpatialIndex index;
        {
            std::vector<util::SpatialIndex::Entry> entries;
            entries.reserve(plan.items.size());
            for (size_t k = 0; k < plan.items.size(); ++k)
                if (!plan.items[k].box.is_empty())
                    entries.push_back({index_box(plan.items[k].box), static_cast<uint32_t>(k)});
            index.insert_many(entries);
        }
        bool opened = false;
        next.clear();
        for (size_t k = 0; k < plan.items.size(); ++k) {
            const Item& item = plan.items[k];
            if (item.shape) {
                next.push_back(item);
                continue;
            }
            bool alone = true;
            index.query(index_box(grown(item.box, h)), [&](uint32_t j) {
                if (j != k) alone = false;
            });
            if (alone) {
                next.push_back(item);
                continue;
            }
            append_content(lib, *lib.get_cell(item.child), item.t, boxes, next);
            opened = true;
        }
        std::swap(plan.items, next);
        if (!opened) return plan;
    }
}

// ---- ordering -------------------------------------------------------------------

// Where a finding is, as numbers compared in order: the geometry's kind,
// then a point's coordinates, an edge's ends, or a region's lower-left box
// corner and its vertices.
std::vector<double> position_of(const rules::ViolationGeometry& g) {
    if (const auto* p = std::get_if<rules::ViolationPoint>(&g)) return {0, double(p->x), double(p->y)};
    if (const auto* e = std::get_if<rules::ViolationEdge>(&g))
        return {1, double(e->x0), double(e->y0), double(e->x1), double(e->y1)};
    const auto& poly = std::get<rules::ViolationRegion>(g).polygon;
    std::vector<double> out{2};
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    for (const geo::Vector2& v : poly.vertices()) {
        x0 = std::min(x0, v.x);
        y0 = std::min(y0, v.y);
    }
    out.insert(out.end(), {x0, y0});
    for (const geo::Vector2& v : poly.vertices()) out.insert(out.end(), {v.x, v.y});
    return out;
}

// The first numbers of position_of, without allocating: most findings are
// ordered by these alone.
struct QuickKey {
    size_t rule;
    double p[5];
    uint32_t index;
};

QuickKey quick_key(size_t rule, const rules::ViolationGeometry& g, uint32_t index) {
    QuickKey k{rule, {0, 0, 0, 0, 0}, index};
    if (const auto* p = std::get_if<rules::ViolationPoint>(&g)) {
        k.p[1] = p->x, k.p[2] = p->y;
    } else if (const auto* e = std::get_if<rules::ViolationEdge>(&g)) {
        k.p[0] = 1, k.p[1] = e->x0, k.p[2] = e->y0, k.p[3] = e->x1, k.p[4] = e->y1;
    } else {
        const auto& vs = std::get<rules::ViolationRegion>(g).polygon.vertices();
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
        for (const geo::Vector2& v : vs) {
            x0 = std::min(x0, v.x);
            y0 = std::min(y0, v.y);
        }
        k.p[0] = 2, k.p[1] = x0, k.p[2] = y0;
        if (!vs.empty()) k.p[3] = vs[0].x, k.p[4] = vs[0].y;
    }
    return k;
}

// The layer keys of the flattened top in the order its layer map is built
// (Library::flatten emits a cell's layers in map order, then its instances
// depth first). Every context cell creates its layers in this order, so its
// layer map iterates like the flattened cell's: the implicit rules run over
// the same keys, and the checks gather the datatypes of one layer number in
// the same order (a spacing finding is reported on the first of its two
// regions). A cell seen before adds no key that is new.
std::vector<ids::LayerId> flat_layer_keys(const library::Library& lib, ids::CellId top) {
    std::vector<ids::LayerId> keys;
    std::unordered_set<ids::LayerId> seen_keys;
    std::unordered_set<ids::CellId> seen_cells{top};
    struct Frame {
        const library::Cell* cell;
        size_t next_instance = 0;
    };
    const auto enter = [&](const library::Cell& cell) {
        for (const auto& [layer_id, layer] : cell.layers())
            if (!layer.shapes().empty() && seen_keys.insert(layer_id).second) keys.push_back(layer_id);
    };
    const library::Cell* root = lib.get_cell(top);
    enter(*root);
    std::vector<Frame> stack{{root}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next_instance == frame.cell->instances().size()) {
            stack.pop_back();
            continue;
        }
        const ids::CellId child_id = frame.cell->instances()[frame.next_instance++].cell_id;
        const library::Cell* child = lib.get_cell(child_id);
        if (!child || !seen_cells.insert(child_id).second) continue;
        enter(*child);
        stack.push_back({child});  // `frame` is invalid from here on
    }
    return keys;
}

}  // namespace

void sort_violations(std::vector<Violation>& violations, const tech::Technology& tech) {
    std::unordered_map<std::string, size_t> rule_rank;
    size_t rank = 2;
    for (const tech::RuleEntry& e : tech.rules()) rule_rank.emplace(e.rule.name, rank++);
    const auto rule_of = [&](const Violation& v) -> size_t {
        auto it = rule_rank.find(v.rule.name);
        if (it != rule_rank.end()) return it->second;
        return v.rule.kind.tag() == RuleKind::Tag::GridAlignment ? 0 : 1;  // implicit grid, implicit angle
    };
    std::vector<QuickKey> keys;
    keys.reserve(violations.size());
    for (size_t i = 0; i < violations.size(); ++i)
        keys.push_back(quick_key(rule_of(violations[i]), violations[i].location.geometry, static_cast<uint32_t>(i)));
    const auto layer_tuple = [](const Violation& v) {
        const ids::LayerId o = v.location.other_layer.value_or(ids::LayerId{});
        return std::tuple(v.location.layer.layer, v.location.layer.datatype, v.location.other_layer.has_value(),
                          o.layer, o.datatype);
    };
    std::sort(keys.begin(), keys.end(), [&](const QuickKey& a, const QuickKey& b) {
        if (a.rule != b.rule) return a.rule < b.rule;
        for (int k = 0; k < 5; ++k)
            if (a.p[k] != b.p[k]) return a.p[k] < b.p[k];
        const Violation& va = violations[a.index];
        const Violation& vb = violations[b.index];
        const std::vector<double> pa = position_of(va.location.geometry), pb = position_of(vb.location.geometry);
        if (pa != pb) return pa < pb;
        if (layer_tuple(va) != layer_tuple(vb)) return layer_tuple(va) < layer_tuple(vb);
        if (va.rule.name != vb.rule.name) return va.rule.name < vb.rule.name;
        if (va.message != vb.message) return va.message < vb.message;
        return a.index < b.index;
    });
    std::vector<Violation> sorted;
    sorted.reserve(violations.size());
    for (const QuickKey& k : keys) sorted.push_back(std::move(violations[k.index]));
    violations = std::move(sorted);
}

std::expected<rules::DrcResult, std::string> check_design(const library::Library& lib, ids::CellId top,
                                                          const tech::Technology& tech,
                                                          const DesignProgress& progress, io::Interrupt interrupt,
                                                          const ContextCheck& check_context) {
    const library::Cell* top_cell = lib.get_cell(top);
    if (!top_cell) return std::unexpected("no cell " + top.debug_string() + " in the library");
    if (std::optional<std::vector<ids::CellId>> cycle = library::find_cycle(lib, top)) {
        std::string path;
        for (ids::CellId id : *cycle) path += (path.empty() ? "'" : " -> '") + lib.get_cell(id)->name + "'";
        return std::unexpected("cannot check a cyclic hierarchy (" + path + ")");
    }
    const std::vector<ids::LayerId> keys = flat_layer_keys(lib, top);
    const uint32_t h = rule_reach(tech);
    const int64_t period = grid_period(tech);
    const std::string& top_name = top_cell->name;

    // Boxes of every hierarchy below top (children first).
    const std::vector<ids::CellId> order = lib.children_first(top);
    std::unordered_map<ids::CellId, geo::AABB> boxes;
    for (ids::CellId cid : order) {
        const library::Cell& cell = *lib.get_cell(cid);
        geo::AABB box = library::own_box(cell);
        for (const library::Instance& inst : cell.instances()) {
            auto it = boxes.find(inst.cell_id);
            if (it != boxes.end() && !it->second.is_empty())
                box = geo::AABB::unite(box, it->second.transform(inst.translate));
        }
        boxes.emplace(cid, box);
    }

    std::unordered_map<ids::CellId, CellPlan> plans;
    const auto plan_of = [&](ids::CellId cid) -> const CellPlan& {
        auto it = plans.find(cid);
        if (it == plans.end()) it = plans.emplace(cid, plan_cell(lib, *lib.get_cell(cid), boxes, h)).first;
        return it->second;
    };
    const auto child_key = [&](const geo::Translate& placed) {
        return std::pair{geo::Translate{phase_of(placed.x, period), phase_of(placed.y, period), placed.orientation},
                         placed};
    };

    // Findings per placement class, computed children first on an explicit
    // stack (a class needs the classes of its isolated instances).
    std::unordered_map<Key, std::vector<Violation>, KeyHash> done;
    std::vector<Key> stack{Key{top, geo::Orientation::R0, 0, 0}};
    std::unordered_set<Key, KeyHash> pushed{stack.back()};
    while (!stack.empty()) {
        const Key key = stack.back();
        if (done.contains(key)) {
            stack.pop_back();
            continue;
        }
        const library::Cell& cell = *lib.get_cell(key.cell);
        const CellPlan& plan = plan_of(key.cell);
        const geo::Translate at{key.px, key.py, key.orientation};
        bool ready = true;
        for (const Item& item : plan.items) {
            if (item.shape) continue;
            const geo::Translate base = child_key(at + item.t).first;
            const Key need{item.child, base.orientation, base.x, base.y};
            if (done.contains(need)) continue;
            // Pushed again even when already waiting deeper in the stack:
            // this class must come first now (a copy that finds it done
            // later is dropped).
            ready = false;
            stack.push_back(need);
            pushed.insert(need);
        }
        if (!ready) continue;
        stack.pop_back();

        // The context: every shape piece, placed, in flatten's order, and
        // checked together.
        library::Cell context(top_name);
        for (const ids::LayerId& k : keys) context.ensure_layer(k);  // the flattened top's layer map
        bool any = false;
        for (const Item& item : plan.items) {
            if (!item.shape) continue;
            const geo::Translate placed = at + item.t;
            context.add_shape_unchecked(item.layer, placed == geo::Translate{} ? *item.shape
                                                                               : item.shape->transform(placed));
            any = true;
        }
        std::vector<Violation> found;
        if (any && check_context) {
            auto checked = check_context(context);
            if (!checked) return std::unexpected(std::move(checked.error()));
            found = std::move(*checked);
        } else if (any) {
            found = checks::run_drc(context, tech).violations;
        }
        size_t total = found.size();
        for (const Item& item : plan.items) {
            if (item.shape) continue;
            const geo::Translate base = child_key(at + item.t).first;
            total += done.at(Key{item.child, base.orientation, base.x, base.y}).size();
        }
        found.reserve(total);
        for (const Item& item : plan.items) {
            if (item.shape) continue;
            const auto [base, placed] = child_key(at + item.t);
            const std::vector<Violation>& sub = done.at(Key{item.child, base.orientation, base.x, base.y});
            const int64_t dx = int64_t{placed.x} - base.x, dy = int64_t{placed.y} - base.y;
            for (const Violation& v : sub) found.push_back(moved(v, dx, dy, top_name));
        }
        done.emplace(key, std::move(found));
        if (progress) progress(done.size(), pushed.size(), cell.name);
        if (interrupt.requested()) return std::unexpected("interrupted");
    }

    rules::DrcResult result;
    result.violations = std::move(done.at(Key{top, geo::Orientation::R0, 0, 0}));
    result.skipped = checks::run_drc(library::Cell(top_name), tech).skipped;
    sort_violations(result.violations, tech);
    return result;
}

}  // namespace qel::drc
