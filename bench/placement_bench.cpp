// Interaction cache and placement: the indexed queries against the plain
// scans they replace, in one run. Not a test: nothing here asserts.
//
//  1. is_legal_placement and max_legal_translation over 1e5 forbidden
//     shapes (random off-grid rectangles and L shapes, 40-400 DBU, a quarter
//     of the field covered, grown by a 20 DBU spacing rule), for footprints
//     in free places (the expensive answer: Separated) and anywhere. Plain:
//     every forbidden shape tested (legality) or measured
//     (Boundary::distance of the footprint against all of them).
//  2. place_shape in a loop building a row of 1e4 rectangles next to the
//     previous one (found again by its box, as Cell.place_relative does),
//     with a DRC gap against a rail of obstacles on another layer; time per
//     placement over the first and the last 1000. Plain: the anchor found by
//     a scan of the cell's shapes, the travel and legality by full scans.
//  3. Checked insertion (edit::add_shape_to_cell) of 1e5 rectangles into one
//     cell whose technology has intra- and inter-layer spacing rules; time
//     per shape over the first and the last 1e4. Plain: the own layer's
//     regions recomputed from every shape at each insertion (the update as
//     first described), on a prefix, extrapolated.
// Times are CPU time of the running thread (see Clock).
#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "cache/interaction_cache.hpp"
#include "edit/checked_insertion.hpp"
#include "geo/boundary.hpp"
#include "placement/anchor_lookup.hpp"
#include "placement/legality.hpp"
#include "placement/relative_placement.hpp"

using namespace qel;
using geo::Shape;
using ids::LayerId;
namespace {

// Times are the thread's CPU time, not wall time: the machines this runs on
// are shared, and waiting for a core would otherwise show up as cost.
struct Clock {
    using time_point = double;
    static double now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }
};

double since(double t0) { return Clock::now() - t0; }

const LayerId A{1, 0}, B{2, 0};

Shape random_shape(std::mt19937& rng, int field) {
    std::uniform_int_distribution<int> pos(0, field), len(40, 400), kind(0, 4);
    const int x = pos(rng), y = pos(rng), w = len(rng), h = len(rng);
    if (kind(rng) == 0)
        return Shape(geo::Polygon(std::vector<geo::Vertex>{
            {x, y}, {x + w, y}, {x + w, y + h / 3}, {x + w / 3, y + h / 3}, {x + w / 3, y + h}, {x, y + h}}));
    return Shape(geo::Rectangle({x, y}, {x + w, y + h}));
}

bool plain_legal(const Shape& p, const std::vector<Shape>& forbidden) {
    for (const Shape& f : forbidden) {
        if (!p.aabb().overlaps(f.aabb())) continue;
        if (p.is_rectangle() && f.is_rectangle()) {
            const geo::AABB a = p.aabb(), b = f.aabb();
            if (a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y) return false;
        } else if (p.intersects(f)) {
            return false;
        }
    }
    return true;
}

void queries(size_t n, size_t plain_queries) {
    std::printf("\n1. legality queries over %zu forbidden shapes (quarter coverage, spacing 20)\n", n);
    std::mt19937 rng(1);
    // Mean area ~ 220^2 (L shapes a bit less): a quarter of the field covered.
    const int field = static_cast<int>(std::sqrt(double(n) * 220.0 * 220.0 / 0.25));
    tech::Technology t;
    (void)t.add_rule(rules::DRCRule::min_spacing_inter("S", A, B, 20));
    library::Cell cell("q");
    cell.ensure_layer(A);
    for (size_t i = 0; i < n; ++i) cell.add_shape_unchecked(B, random_shape(rng, field));
    auto t0 = Clock::now();
    cache::rebuild_interaction_cache(cell, t);
    std::printf("   cache rebuild: %.3f s\n", since(t0));
    const std::vector<Shape>& forbidden = cell.layer(A)->interactions.at(B).forbidden().shapes();
    const geo::Boundary plain_region = geo::Boundary::from_shapes(forbidden);

    std::uniform_int_distribution<int> pos(0, field), len(20, 120);
    std::vector<Shape> anywhere, free;
    while (free.size() < 2000) {
        const int x = pos(rng), y = pos(rng);
        Shape s(geo::Rectangle({x, y}, {x + len(rng), y + len(rng)}));
        if (anywhere.size() < 2000) anywhere.push_back(s);
        if (placement::is_legal_placement(s, {}, cell, A)) free.push_back(s);
    }
    for (const auto& [label, set] : {std::pair{"free places", &free}, std::pair{"anywhere", &anywhere}}) {
        t0 = Clock::now();
        size_t legal = 0;
        for (const Shape& s : *set) legal += placement::is_legal_placement(s, {}, cell, A);
        const double ix_legal = since(t0) / double(set->size());
        t0 = Clock::now();
        for (const Shape& s : *set) (void)placement::max_legal_translation(s, {}, cell, A);
        const double ix_travel = since(t0) / double(set->size());
        const size_t m = std::min(plain_queries, set->size());
        t0 = Clock::now();
        size_t plain_ok = 0;
        for (size_t i = 0; i < m; ++i) plain_ok += plain_legal((*set)[i], forbidden);
        const double pl_legal = since(t0) / double(m);
        t0 = Clock::now();
        for (size_t i = 0; i < m; ++i) {
            geo::Boundary f;
            f.push((*set)[i]);
            (void)f.distance(plain_region);
        }
        const double pl_travel = since(t0) / double(m);
        std::printf("   %-12s is_legal_placement     %8.2f us  plain %10.2f us  ratio %.5f   (%zu of %zu legal)\n",
                    label, ix_legal * 1e6, pl_legal * 1e6, ix_legal / pl_legal, legal, set->size());
        std::printf("   %-12s max_legal_translation  %8.2f us  plain %10.2f us  ratio %.5f\n", label, ix_travel * 1e6,
                    pl_travel * 1e6, ix_travel / pl_travel);
    }
}

// The anchor as the plain procedure finds it: the first shape of the cell
// (layer order, shape order) with the box.
std::optional<std::pair<LayerId, Shape>> plain_anchor(const library::Cell& cell, const geo::AABB& box) {
    for (const auto& [id, layer] : cell.layers())
        for (const Shape& s : layer.shapes())
            if (s.aabb() == box) return std::make_pair(id, s);
    return std::nullopt;
}

void row(size_t n, size_t plain_n) {
    std::printf("\n2. place_shape building a row of %zu rectangles (DRC gap 0 against a rail on another layer)\n", n);
    tech::Technology t;
    (void)t.add_rule(rules::DRCRule::min_spacing_inter("S", A, B, 20));
    const auto build = [&](size_t count, bool plain) {
        library::Cell cell("row");
        // The rail: obstacles on B beneath the row, every 50 DBU.
        for (size_t i = 0; i < count; ++i) {
            const int x = static_cast<int>(i) * 50;
            cell.add_shape_unchecked(B, Shape(geo::Rectangle({x, -100}, {x + 20, -45})));
        }
        cell.add_shape_unchecked(A, Shape(geo::Rectangle({0, 0}, {20, 60})));
        cache::rebuild_interaction_cache(cell, t);
        const geo::Boundary rail = plain ? geo::Boundary::from_shapes(cell.layer(A)->interactions.at(B).forbidden().shapes())
                                         : geo::Boundary();
        placement::AnchorLookup lookup;
        geo::AABB last{{0, 0}, {20, 60}};
        std::vector<double> per;
        per.reserve(count);
        const Shape unit(geo::Rectangle({0, 0}, {20, 60}));
        for (size_t i = 1; i < count; ++i) {
            const auto t0 = Clock::now();
            auto found = plain ? plain_anchor(cell, last) : lookup.find(cell, last);
            placement::Placement p{placement::Anchor::from_shape_on_layer(found->second, found->first),
                                   placement::GapKind::FromDrc, 0, placement::Align::Start, placement::Side::Top};
            p.side = placement::Side::Right;
            p.gap = 10;
            std::optional<Shape> s;
            if (!plain) {
                s = placement::place_shape(cell, A, unit, p).value_or(std::nullopt);
            } else {
                // The same steps with full scans.
                geo::Translate tr = *p.place_aabb(unit.aabb());
                geo::Boundary fp;
                fp.push(unit.transform(tr));
                const geo::Proximity m = fp.distance(rail);
                tr.x += placement::slide_delta(m, p.side, p.gap).value_or(0);
                const Shape placed = unit.transform(tr);
                if (plain_legal(placed, rail.shapes())) {
                    cell.add_shape_unchecked(A, placed);
                    s = placed;
                }
            }
            per.push_back(since(t0));
            if (!s) {
                std::printf("   placement %zu refused\n", i);
                break;
            }
            last = s->aabb();
        }
        return per;
    };
    const auto mean = [](const std::vector<double>& v, size_t from, size_t to) {
        double s = 0;
        for (size_t i = from; i < to; ++i) s += v[i];
        return s / double(to - from) * 1e6;
    };
    const std::vector<double> ix = build(n, false);
    const std::vector<double> pl = build(plain_n, true);
    const size_t k = std::min<size_t>(1000, ix.size() / 2), kp = std::min<size_t>(1000, pl.size() / 2);
    std::printf("   indexed: first %zu %.2f us, last %zu %.2f us per placement\n", k, mean(ix, 0, k), k,
                mean(ix, ix.size() - k, ix.size()));
    std::printf("   plain (%zu): first %zu %.2f us, last %zu %.2f us per placement; ratio at the end %.4f\n", plain_n,
                kp, mean(pl, 0, kp), kp, mean(pl, pl.size() - kp, pl.size()),
                mean(ix, ix.size() - k, ix.size()) / mean(pl, pl.size() - kp, pl.size()));
}

void checked(size_t n, size_t plain_n) {
    std::printf("\n3. checked insertion of %zu rectangles into one cell (intra 20 on A, A-B 15)\n", n);
    tech::Technology t;
    (void)t.add_rule(rules::DRCRule::min_spacing_intra("SA", A, 20));
    (void)t.add_rule(rules::DRCRule::min_spacing_inter("SAB", A, B, 15));
    const auto run = [&](size_t count, bool plain) {
        library::Library lib = library::Library::with_technology("L", t);
        const ids::CellId id = lib.create_cell("c");
        // B: a few straps the A shapes keep clear of.
        for (int i = 0; i < 10; ++i)
            (void)edit::add_shape_to_cell_unchecked(lib, id, 2, 0, Shape(geo::Rectangle({-200, i * 1000}, {-100, i * 1000 + 500})));
        edit::rebuild_cache_for_cell(lib, id);
        std::mt19937 rng(5);
        const size_t side = static_cast<size_t>(std::sqrt(double(count))) + 1;
        std::vector<double> per;
        per.reserve(count);
        size_t accepted = 0;
        for (size_t i = 0; i < count; ++i) {
            // A grid with a 60 pitch and jittered sizes: every shape keeps
            // at least 20 from its neighbours.
            const int x = static_cast<int>(i % side) * 60, y = static_cast<int>(i / side) * 60;
            const Shape s(geo::Rectangle({x, y}, {x + 30 + int(rng() % 10), y + 30 + int(rng() % 10)}));
            if (library::Layer* own = lib.get_cell(id)->layer(A); plain && own)
                for (auto& [src, e] : own->interactions) {
                    e.forbidden_recipes().known = false;  // the update then recomputes from every shape
                    e.required_recipes().known = false;
                }
            const auto t0 = Clock::now();
            accepted += edit::add_shape_to_cell(lib, id, 1, 0, s);
            per.push_back(since(t0));
        }
        if (accepted != count) std::printf("   %zu of %zu accepted\n", accepted, count);
        return per;
    };
    const auto mean = [](const std::vector<double>& v, size_t from, size_t to) {
        double s = 0;
        for (size_t i = from; i < to; ++i) s += v[i];
        return s / double(to - from) * 1e6;
    };
    auto t0 = Clock::now();
    const std::vector<double> ix = run(n, false);
    const double total = since(t0);
    const std::vector<double> pl = run(plain_n, true);
    const size_t k = std::min<size_t>(10000, n / 4), kp = std::min<size_t>(500, plain_n / 4);
    std::printf("   indexed: %.2f s in all; first %zu %.2f us, last %zu %.2f us per shape\n", total, k, mean(ix, 0, k), k,
                mean(ix, ix.size() - k, ix.size()));
    const double plain_last = mean(pl, pl.size() - kp, pl.size());
    std::printf("   plain (%zu): first %zu %.2f us, last %zu %.2f us per shape (grows with the layer: about %.0f us "
                "per shape at %zu, est)\n",
                plain_n, kp, mean(pl, 0, kp), kp, plain_last, plain_last * double(n) / double(plain_n), n);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    queries(quick ? 10000 : 100000, quick ? 20 : 20);
    row(quick ? 2000 : 10000, quick ? 2000 : 10000);
    checked(quick ? 10000 : 100000, quick ? 2000 : 4000);
    return 0;
}
