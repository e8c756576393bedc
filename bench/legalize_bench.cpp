// Legalizer speed: tiling (inward and outward) and the whole pipeline on
// circle-ish polygons of 10, 100 and 1000 vertices, at steps giving about
// 1e3 to 3e5 blocks (the block limit refuses tilings beyond 5e5), against
// the plain tiling procedure (every cell asks the kernel's whole-polygon
// coverage and overlap tests; tests/cpp/legalize/quadtree_reference.hpp);
// and one repair fix over a large tiling, indexed
// against the plain scan of every block. Prints times, blocks per second and
// ratios. Not a test: nothing here asserts, beyond checking that both sides
// produced the same blocks.
//
// The plain tiling visits every cell of the target's box down to the step
// and runs a boolean per boundary cell over the whole target, so it is run
// only while its cell count stays small (marked "-" beyond).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "legalize/legalize.hpp"
#include "legalize/quadtree.hpp"
#include "legalize/tip_filter.hpp"
#include "legalize/violation_loop.hpp"
#include "legalize/quadtree_reference.hpp"  // tests/cpp/legalize/

using namespace qel;
using namespace qel::legalize;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

template <class F>
double timed(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return seconds_since(t0);
}

// A regular n-gon of radius r with every vertex pushed in or out by up to
// 3 %, on integer coordinates: a round outline with small jogs.
PolygonF64 circle_ish(int n, double r, std::mt19937& rng) {
    std::uniform_real_distribution<double> jitter(0.97, 1.03);
    std::vector<Vector2> v;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, rr = r * jitter(rng);
        v.push_back({std::round(rr * std::cos(a)), std::round(rr * std::sin(a))});
    }
    return PolygonF64(std::move(v), geo::PolygonKind::Unclassified);
}

bool same_blocks(const Blocks& a, const Blocks& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].vertices() != b[i].vertices()) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::mt19937 rng(7);
    const double radius = 1 << 20;  // about a millimetre at 1 nm per DBU
    // Steps (grid 1) for roughly 1e3, 1e4, 5e4 and 1e5 (3e5 at 1000 vertices) inward blocks.
    std::vector<uint32_t> steps{8192, 1024, 256, 128};
    if (quick) steps.pop_back();
    // The plain procedure's cell count grows with (radius / step)^2.
    const uint32_t plain_min_step = quick ? 4096 : 1024;

    std::printf("legalize_polygon on circle-ish polygons of radius %.0f DBU, grid 1\n", radius);
    std::printf("%9s %7s %9s | %9s %9s %11s | %9s %9s | %9s %9s %8s\n", "vertices", "step", "blocks", "tile s",
                "pipeline s", "blocks/s", "out blk", "out s", "plain s", "ratio", "same");
    for (int n : {10, 100, 1000}) {
        const PolygonF64 target = circle_ish(n, radius, rng);
        double last_blocks = 0, last_time = 0;
        for (uint32_t step : steps) {
            const PreparedTarget prepared(target);
            Blocks blocks;
            const double tile = timed([&] { blocks = quadtree_subdivide(prepared, step, 1); });
            const size_t count = blocks.size();
            // The inward pipeline without a width: tiling, tips, merge and clip.
            std::optional<std::vector<PolygonF64>> result;
            const double pipeline = timed([&] { result = legalize_polygon(target, *LegalizeConfig::make(step, 1)); });
            Blocks outer;
            const double out = timed([&] { outer = quadtree_subdivide_outer(prepared, step, 1); });
            char plain[32] = "-", ratio[32] = "-", same[8] = "-";
            if (step >= plain_min_step) {
                Blocks ref;
                const double t = timed([&] { ref = oracle::reference_subdivide(target, step, 1, false); });
                std::snprintf(plain, sizeof plain, "%.3f", t);
                std::snprintf(ratio, sizeof ratio, "%.4f", tile / t);
                std::snprintf(same, sizeof same, "%s", same_blocks(blocks, ref) ? "yes" : "NO");
            }
            std::printf("%9d %7u %9zu | %9.3f %9.3f %11.0f | %9zu %9.3f | %9s %9s %8s\n", n, step, count, tile,
                        pipeline, count / pipeline, outer.size(), out, plain, ratio, same);
            if (last_blocks > 0)
                std::printf("%38s growth: blocks x%.1f, pipeline time x%.1f (n log n predicts x%.1f)\n", "",
                            count / last_blocks, pipeline / last_time,
                            count * std::log2(double(count)) / (last_blocks * std::log2(last_blocks)));
            last_blocks = double(count), last_time = pipeline;
            std::fflush(stdout);
        }
    }

    // One repair fix (a small violation on the outline) over a large tiling:
    // the indexed list reads the blocks near the violation; the plain fix
    // tests every block.
    std::printf("\none repair fix over an inward tiling (1000 vertices)\n");
    std::printf("%9s %7s %9s | %11s %11s %9s %8s\n", "vertices", "step", "blocks", "indexed s", "plain s", "ratio",
                "same");
    const PolygonF64 target = circle_ish(1000, radius, rng);
    const PreparedTarget prepared(target);
    for (uint32_t step : {1024u, 256u, 128u}) {
        if (quick && step < 128) break;
        Blocks blocks = quadtree_subdivide(prepared, step, 1);
        filter_tip_triangles(blocks, 1);
        const Vector2 p = target.vertices()[0];
        // A strip like a width violation: half a step wide, two long, at
        // the outline; the repair refines down to an eighth of a step.
        const PolygonF64 v({{p.x - 0.5 * step, p.y - 1.0 * step},
                            {p.x, p.y - 1.0 * step},
                            {p.x, p.y + 1.0 * step},
                            {p.x - 0.5 * step, p.y + 1.0 * step}},
                           geo::PolygonKind::Unclassified);
        const LegalizeConfig cfg = *LegalizeConfig::make(step, 1)->with_min_explode_size(step / 8);
        BlockStore store(blocks);
        const double indexed = timed([&] { apply_fix(store, v, prepared, cfg, FixMode::Repair); });
        FixResult plain;
        const double t = timed([&] { plain = apply_fix(blocks, v, prepared, cfg, FixMode::Repair); });
        std::printf("%9d %7u %9zu | %11.5f %11.3f %9.4f %8s\n", 1000, step, blocks.size(), indexed, t, indexed / t,
                    same_blocks(store.to_blocks(), plain.blocks) ? "yes" : "NO");
    }
    return 0;
}
