/*
 * Turns a tiled design-rule check into byte records that another process can run, and reads those
 * records back. pack_rules writes the technology once. pack_tile_jobs asks a TilePlan for its
 * tiles and writes one job per tile. A worker's run_tile_job unpacks both records, rebuilds the
 * cell through layer_frame, runs run_drc, keeps the findings its core owns and writes a result
 * record. merge_tile_results reads every result back and sorts them. Each put_ helper has a get_
 * twin that reads the same fields in the same order, so a change to one must be made in both.
 */
#include "drc/tile_jobs.hpp"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "drc/checks/run_drc.hpp"
#include "drc/design_check.hpp"
#include "geo/path.hpp"
#include "geo/polygon.hpp"
#include "geo/rectangle.hpp"
#include "util/byte_record.hpp"

namespace qel::drc {

using rules::Violation;
using util::ByteReader;
using util::ByteWriter;

namespace {

// Tags: four ASCII bytes (read as a little-endian u32) and a version.
constexpr uint32_t kRulesTag = 0x31525A51;   // "QZR1"
constexpr uint32_t kJobTag = 0x314A5A51;     // "QZJ1"
constexpr uint32_t kResultTag = 0x31545A51;  // "QZT1"

// These enumerator values are the bytes stored in records, so the writer and the reader must agree
// on them.
enum class ShapeKind : uint8_t { Rectangle = 0, Polygon = 1, Path = 2 };
enum class GeometryKind : uint8_t { Point = 0, Edge = 1, Region = 2 };

// The error text names the record, e.g. "malformed tile job record".
std::unexpected<std::string> malformed(std::string_view what) {
    return std::unexpected(fmt::format("malformed {} record", what));
}

// ---- pieces shared by the records ------------------------------------

void put_layer(ByteWriter& w, ids::LayerId id) {
    w.u16(id.layer);
    w.u16(id.datatype);
}
// Reads the layer number first and then the datatype, in the order put_layer writes them.
ids::LayerId get_layer(ByteReader& r) {
    const uint16_t layer = r.u16();
    return {layer, r.u16()};
}

// An intra-layer rule still writes an "other" layer, as a default LayerId, so every rule entry has
// the same set of fields.
void put_rule(ByteWriter& w, const rules::DRCRule& rule) {
    w.text(rule.name);
    w.u8(static_cast<uint8_t>(rule.kind.tag()));
    w.u64(rule.kind.payload());
    w.u8(static_cast<uint8_t>(rule.scope.tag()));
    put_layer(w, rule.scope.layer());
    put_layer(w, rule.scope.other().value_or(ids::LayerId{}));
    w.u8(static_cast<uint8_t>(rule.severity));
}

// Returns nothing for any kind, scope or severity the switch and the checks below do not accept;
// the caller turns that into a malformed-record error.
std::optional<rules::DRCRule> get_rule(ByteReader& r) {
    using Tag = rules::RuleKind::Tag;
    rules::DRCRule rule;
    rule.name = r.text();
    const uint8_t kind = r.u8();
    const uint64_t payload = r.u64();
    const uint8_t scope = r.u8();
    const ids::LayerId layer = get_layer(r), other = get_layer(r);
    const uint8_t severity = r.u8();
    // Only the values 0 and 1 are accepted for scope and severity; the reader's state is checked
    // here, after all fields are read.
    if (!r.ok() || scope > 1 || severity > 1) return std::nullopt;
    // Only MinArea keeps a 64-bit payload; every other kind must fit in 32 bits, so a MinWidth
    // payload of 4294967296 is rejected rather than truncated to 0.
    if (kind != static_cast<uint8_t>(Tag::MinArea) && payload > UINT32_MAX) return std::nullopt;
    const auto v = static_cast<uint32_t>(payload);
    switch (static_cast<Tag>(kind)) {
        case Tag::MinWidth: rule.kind = rules::RuleKind::min_width(v); break;
        case Tag::MinSpacing: rule.kind = rules::RuleKind::min_spacing(v); break;
        case Tag::MinEnclosure: rule.kind = rules::RuleKind::min_enclosure(v); break;
        case Tag::GridAlignment: rule.kind = rules::RuleKind::grid_alignment(v); break;
        case Tag::Angle: rule.kind = rules::RuleKind::angle(v); break;
        case Tag::MinNotch: rule.kind = rules::RuleKind::min_notch(v); break;
        case Tag::MinArea: rule.kind = rules::RuleKind::min_area(payload); break;
        default: return std::nullopt;
    }
    // For an intra-layer rule, the other layer read above is dropped.
    rule.scope = scope == 1 ? rules::RuleScope::inter_layer(layer, other) : rules::RuleScope::intra_layer(layer);
    rule.severity = static_cast<rules::Severity>(severity);
    return rule;
}

void put_vertices(ByteWriter& w, const std::vector<geo::Vertex>& vertices) {
    w.u32(static_cast<uint32_t>(vertices.size()));
    for (const geo::Vertex& v : vertices) {
        w.i32(v.x);
        w.i32(v.y);
    }
}
// The 8 passed to count is the size of one vertex as written: two i32.
std::vector<geo::Vertex> get_vertices(ByteReader& r) {
    std::vector<geo::Vertex> out(r.count(8));
    for (geo::Vertex& v : out) {
        v.x = r.i32();
        v.y = r.i32();
    }
    return out;
}

// Any shape that is neither a rectangle nor a polygon is written as a path.
void put_shape(ByteWriter& w, const geo::Shape& shape) {
    if (const geo::Rectangle* rect = shape.rectangle()) {
        w.u8(static_cast<uint8_t>(ShapeKind::Rectangle));
        w.i32(rect->lower_left.x);
        w.i32(rect->lower_left.y);
        w.i32(rect->upper_right.x);
        w.i32(rect->upper_right.y);
    } else if (const geo::Polygon* polygon = shape.polygon()) {
        w.u8(static_cast<uint8_t>(ShapeKind::Polygon));
        put_vertices(w, polygon->vertices());
    } else {
        const geo::Path& path = *shape.path();
        w.u8(static_cast<uint8_t>(ShapeKind::Path));
        w.i32(path.width());
        w.u8(static_cast<uint8_t>(path.end_style()));
        put_vertices(w, path.vertices());
    }
}

// Any other kind byte yields nothing, and so does a path end style above Square.
std::optional<geo::Shape> get_shape(ByteReader& r) {
    switch (r.u8()) {
        case static_cast<uint8_t>(ShapeKind::Rectangle): {
            const int32_t x0 = r.i32(), y0 = r.i32(), x1 = r.i32(), y1 = r.i32();
            return geo::Shape(geo::Rectangle({x0, y0}, {x1, y1}));
        }
        case static_cast<uint8_t>(ShapeKind::Polygon): return geo::Shape(geo::Polygon(get_vertices(r)));
        case static_cast<uint8_t>(ShapeKind::Path): {
            const int32_t width = r.i32();
            const uint8_t end = r.u8();
            // End styles are accepted up to Square; anything larger is not an EndStyle this reader
            // can map.
            if (end > static_cast<uint8_t>(geo::EndStyle::Square)) return std::nullopt;
            std::vector<geo::Vertex> vertices = get_vertices(r);
            if (!r.ok()) return std::nullopt;
            return geo::Shape(geo::Path(std::move(vertices), width, static_cast<geo::EndStyle>(end)));
        }
        default: return std::nullopt;
    }
}

// A region stores its polygon kind and then f64 vertices, so a finding's geometry comes back
// without rounding.
void put_geometry(ByteWriter& w, const rules::ViolationGeometry& g) {
    if (const auto* p = std::get_if<rules::ViolationPoint>(&g)) {
        w.u8(static_cast<uint8_t>(GeometryKind::Point));
        w.i32(p->x);
        w.i32(p->y);
    } else if (const auto* e = std::get_if<rules::ViolationEdge>(&g)) {
        w.u8(static_cast<uint8_t>(GeometryKind::Edge));
        for (int32_t c : {e->x0, e->y0, e->x1, e->y1}) w.i32(c);
    } else {
        const geo::PolygonF64& polygon = std::get<rules::ViolationRegion>(g).polygon;
        w.u8(static_cast<uint8_t>(GeometryKind::Region));
        w.u8(static_cast<uint8_t>(polygon.kind()));
        w.u32(static_cast<uint32_t>(polygon.vertices().size()));
        for (const geo::Vector2& v : polygon.vertices()) {
            w.f64(v.x);
            w.f64(v.y);
        }
    }
}

std::optional<rules::ViolationGeometry> get_geometry(ByteReader& r) {
    switch (r.u8()) {
        case static_cast<uint8_t>(GeometryKind::Point): {
            const int32_t x = r.i32();
            return rules::ViolationPoint{x, r.i32()};
        }
        case static_cast<uint8_t>(GeometryKind::Edge): {
            const int32_t x0 = r.i32(), y0 = r.i32(), x1 = r.i32();
            return rules::ViolationEdge{x0, y0, x1, r.i32()};
        }
        case static_cast<uint8_t>(GeometryKind::Region): {
            const uint8_t kind = r.u8();
            // A kind byte above Unclassified is not a PolygonKind and is rejected.
            if (kind > static_cast<uint8_t>(geo::PolygonKind::Unclassified)) return std::nullopt;
            // The 16 passed to count is the size of one vertex as written: two f64.
            std::vector<geo::Vector2> vertices(r.count(16));
            for (geo::Vector2& v : vertices) {
                v.x = r.f64();
                v.y = r.f64();
            }
            return rules::ViolationRegion{geo::PolygonF64(std::move(vertices), static_cast<geo::PolygonKind>(kind))};
        }
        default: return std::nullopt;
    }
}

void put_violation(ByteWriter& w, const Violation& v) {
    put_rule(w, v.rule);
    w.text(v.location.cell_name);
    put_geometry(w, v.location.geometry);
    put_layer(w, v.location.layer);
    // A presence byte comes first, and the layer is written even when it is absent, so the fields
    // after it keep fixed positions.
    w.u8(v.location.other_layer ? 1 : 0);
    put_layer(w, v.location.other_layer.value_or(ids::LayerId{}));
    w.text(v.message);
    w.f64(v.actual_dbu);
    w.f64(v.deficit_dbu);
    w.u32(v.required_dbu);
}

std::optional<Violation> get_violation(ByteReader& r) {
    Violation v;
    std::optional<rules::DRCRule> rule = get_rule(r);
    if (!rule) return std::nullopt;
    v.rule = std::move(*rule);
    v.location.cell_name = r.text();
    std::optional<rules::ViolationGeometry> geometry = get_geometry(r);
    if (!geometry) return std::nullopt;
    v.location.geometry = std::move(*geometry);
    v.location.layer = get_layer(r);
    const uint8_t has_other = r.u8();
    // The other layer is always consumed, even when absent, so the message and the numbers that
    // follow are read from the right place.
    const ids::LayerId other = get_layer(r);
    // Only 0 and 1 are accepted as the presence byte.
    if (has_other > 1) return std::nullopt;
    if (has_other) v.location.other_layer = other;
    v.message = r.text();
    v.actual_dbu = r.f64();
    v.deficit_dbu = r.f64();
    v.required_dbu = r.u32();
    if (!r.ok()) return std::nullopt;
    return v;
}

// A job record of the shapes `shapes` (plan numbers) checked with `core`.
std::string pack_job(const library::Cell& cell, const TilePlan& plan, const TileCore& core,
                     std::span<const uint32_t> shapes) {
    ByteWriter w;
    // The per-shape estimate of 21 bytes is a rectangle: a u32 key, a kind byte and four i32 (4 +
    // 1 + 16).
    w.reserve(64 + plan.keys().size() * 4 + shapes.size() * 21);
    w.u32(kJobTag);
    w.text(cell.name);
    // Cores are stored as i64 so that the infinite edges of the outer tiles survive the round
    // trip.
    for (int64_t c : {core.x0, core.y0, core.x1, core.y1}) w.i64(c);
    w.u32(static_cast<uint32_t>(plan.keys().size()));
    for (const ids::LayerId& k : plan.keys()) put_layer(w, k);
    w.u32(static_cast<uint32_t>(shapes.size()));
    for (uint32_t s : shapes) {
        // Each shape is stored with the index of its key in the list above, and the reader maps it
        // back through that list.
        w.u32(plan.key_index(s));
        put_shape(w, plan.shape(s));
    }
    return w.take();
}

}  // namespace

// Layer names travel with the rules so that a worker's messages can name its layers; each rule
// carries its enabled switch.
std::string pack_rules(const tech::Technology& tech) {
    ByteWriter w;
    w.u32(kRulesTag);
    w.text(tech.name());
    w.u32(tech.dbu_per_um());
    w.u32(tech.drc_grid_dbu());
    w.u8(static_cast<uint8_t>(tech.rule_reading()));
    w.u32(static_cast<uint32_t>(tech.iter_layer_defs().size()));
    for (const tech::LayerEntry& layer : tech.iter_layer_defs()) {
        put_layer(w, layer.id);
        w.text(layer.info.def.name);
    }
    w.u32(static_cast<uint32_t>(tech.rules().size()));
    for (const tech::RuleEntry& e : tech.rules()) {
        put_rule(w, e.rule);
        w.u8(e.enabled ? 1 : 0);
    }
    return w.take();
}

std::expected<tech::Technology, std::string> unpack_rules(std::string_view record) {
    ByteReader r(record);
    if (r.u32() != kRulesTag) return malformed("rules");
    tech::Technology tech;
    tech.set_name(r.text());
    tech.set_dbu_per_um(r.u32());
    tech.set_drc_grid_dbu(r.u32());
    const uint8_t reading = r.u8();
    // A reading byte above Foundry is not a RuleReading and is rejected.
    if (reading > static_cast<uint8_t>(tech::RuleReading::Foundry)) return malformed("rules");
    tech.set_rule_reading(static_cast<tech::RuleReading>(reading));
    // The loop also stops once the reader fails, and a layer is added only if its name was read in
    // full.
    for (uint32_t i = 0, n = r.count(8); i < n && r.ok(); ++i) {
        const ids::LayerId id = get_layer(r);
        std::string name = r.text();
        if (r.ok()) tech.add_layer_def(id, std::move(name), tech::LayerStyle{});
    }
    for (uint32_t i = 0, n = r.count(24); i < n && r.ok(); ++i) {
        std::optional<rules::DRCRule> rule = get_rule(r);
        const uint8_t enabled = r.u8();
        if (!rule || !r.ok() || enabled > 1) return malformed("rules");
        const std::string name = rule->name;
        // add_rule fails on a repeated rule name, and that makes the whole record malformed.
        if (!tech.add_rule(std::move(*rule))) return malformed("rules");  // a repeated rule name
        // A rule is added first and then disabled by name, which restores the switch as it was
        // packed.
        if (!enabled) (void)tech.disable_rule(name);
    }
    // Trailing bytes after the last rule mean the record is malformed.
    if (!r.finished()) return malformed("rules");
    return tech;
}

std::optional<std::vector<std::string>> pack_tile_jobs(const library::Cell& cell, const tech::Technology& tech,
                                                       const TileOptions& options) {
    const TilePlan plan(cell, tech, options);
    // A plan that cannot be reproduced in another process gives no jobs, and the caller checks the
    // cell locally instead.
    if (!plan.reproducible()) return std::nullopt;
    std::vector<std::string> jobs;
    // A cell checked in one piece becomes a single job: every shape, numbered 0 to n-1 in plan
    // order, under a default core.
    if (plan.whole()) {
        std::vector<uint32_t> all(plan.shape_count());
        for (uint32_t s = 0; s < all.size(); ++s) all[s] = s;
        jobs.push_back(pack_job(cell, plan, TileCore{}, all));
        return jobs;
    }
    jobs.reserve(plan.cores().size());
    for (size_t t = 0; t < plan.cores().size(); ++t)
        jobs.push_back(pack_job(cell, plan, plan.cores()[t], plan.tile_shapes(t)));
    return jobs;
}

std::expected<TileJob, std::string> read_tile_job(std::string_view job) {
    ByteReader r(job);
    if (r.u32() != kJobTag) return malformed("tile job");
    const std::string name = r.text();
    TileJob out;
    out.core.x0 = r.i64();
    out.core.y0 = r.i64();
    out.core.x1 = r.i64();
    out.core.y1 = r.i64();
    std::vector<ids::LayerId> keys(r.count(4));
    for (ids::LayerId& k : keys) k = get_layer(r);
    if (!r.ok()) return malformed("tile job");
    // layer_frame recreates the layer map in the packed key order, so the worker's check walks the
    // layers as the original cell does.
    std::optional<library::Cell> cell = layer_frame(name, keys);
    // Keys repeated, or a map this build orders differently: the tile
    // could not be checked as its cell is.
    if (!cell || cell->layers().size() != keys.size()) return malformed("tile job");
    // The 5 passed to count is the smallest shape entry: a u32 key plus a kind byte.
    for (uint32_t i = 0, n = r.count(5); i < n; ++i) {
        const uint32_t key = r.u32();
        std::optional<geo::Shape> shape = get_shape(r);
        if (!r.ok() || !shape || key >= keys.size()) return malformed("tile job");
        cell->add_shape_unchecked(keys[key], std::move(*shape));
    }
    // Bytes left after the last shape mean the record is malformed.
    if (!r.finished()) return malformed("tile job");
    out.cell = std::move(*cell);
    return out;
}

std::expected<std::string, std::string> run_tile_job(std::string_view rules_record, std::string_view job) {
    std::expected<tech::Technology, std::string> tech = unpack_rules(rules_record);
    if (!tech) return std::unexpected(std::move(tech.error()));
    std::expected<TileJob, std::string> tile = read_tile_job(job);
    if (!tile) return std::unexpected(std::move(tile.error()));

    std::vector<const Violation*> owned;
    // The whole tile cell is checked, halo included, but only some of its findings are kept.
    const rules::DrcResult found = checks::run_drc(tile->cell, *tech);
    // The pointers refer into found.violations, which lives until the record is written.
    for (const Violation& v : found.violations)
        if (tile->core.owns(finding_anchor(v.location.geometry))) owned.push_back(&v);
    ByteWriter w;
    w.u32(kResultTag);
    w.u32(static_cast<uint32_t>(owned.size()));
    for (const Violation* v : owned) put_violation(w, *v);
    return w.take();
}

std::expected<rules::DrcResult, std::string> merge_tile_results(const tech::Technology& tech,
                                                                std::span<const std::string_view> results) {
    rules::DrcResult merged;
    for (std::string_view record : results) {
        ByteReader r(record);
        if (r.u32() != kResultTag) return malformed("tile result");
        // The 60 passed to count is the per-violation size given to the reader for this loop.
        for (uint32_t i = 0, n = r.count(60); i < n; ++i) {
            std::optional<Violation> v = get_violation(r);
            if (!v) return malformed("tile result");
            merged.violations.push_back(std::move(*v));
        }
        if (!r.finished()) return malformed("tile result");
    }
    // Result records carry no skipped list, so it is taken from run_drc on an empty cell under the
    // same technology.
    merged.skipped = checks::run_drc(library::Cell(""), tech).skipped;
    // Sorting makes the merged order independent of the order in which the jobs and their results
    // came back.
    sort_violations(merged.violations, tech);
    return merged;
}

}  // namespace qel::drc
