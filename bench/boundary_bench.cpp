// Keep-out boundary compaction: the indexed Boundary::compact against the
// plain sequential procedure (tests/cpp/geo/compaction_reference.hpp) and
// against one plain Clipper union of the same rectangles. Prints times and
// ratios. Not a test: nothing here asserts.
//
// The plain procedure is quadratic; it is run on at most 30000 (disjoint) or 5000
// (overlapping: its restarts after every cluster make it much slower) shapes of
// each input (a size it finishes in well under 30 s on a 2-core machine),
// and compared with the indexed compaction on that same prefix. Its time
// at the full size is also shown as a quadratic extrapolation, marked "est".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "geo/boolean.hpp"
#include "geo/boundary.hpp"
#include "geo/compaction_reference.hpp"  // tests/cpp/geo

using namespace qel::geo;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<Shape> disjoint_rects(size_t n, std::mt19937& rng) {
    const size_t side = static_cast<size_t>(std::ceil(std::sqrt(double(n))));
    std::vector<Shape> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const int x = static_cast<int>(i % side) * 20, y = static_cast<int>(i / side) * 20;
        out.emplace_back(Rectangle({x, y}, {x + 10 + static_cast<int>(rng() % 8), y + 10 + static_cast<int>(rng() % 8)}));
    }
    std::shuffle(out.begin(), out.end(), rng);
    return out;
}

std::vector<Shape> overlapping_rects(size_t n, std::mt19937& rng) {
    // About 40% of the field covered: many small clusters, some large ones.
    const int field = static_cast<int>(std::sqrt(double(n)) * 32);
    std::uniform_int_distribution<int> pos(0, field), len(10, 30);
    std::vector<Shape> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const int x = pos(rng), y = pos(rng);
        out.emplace_back(Rectangle({x, y}, {x + len(rng), y + len(rng)}));
    }
    return out;
}

double time_indexed(const std::vector<Shape>& in, size_t* out_size = nullptr, size_t* bytes = nullptr) {
    Boundary b = Boundary::from_shapes(in);
    const auto t0 = std::chrono::steady_clock::now();
    b.compact();
    const double t = seconds_since(t0);
    if (out_size) *out_size = b.size();
    if (bytes) *bytes = b.memory_bytes();
    return t;
}

double time_reference(const std::vector<Shape>& in, size_t* out_size) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<Shape> r = reference::compact(in);
    const double t = seconds_since(t0);
    *out_size = r.size();
    return t;
}

double time_clipper_union(const std::vector<Shape>& in) {
    std::vector<std::vector<Vertex>> contours;
    contours.reserve(in.size());
    for (const Shape& s : in) contours.push_back(s.to_polygon().vertices());
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = run_int(std::move(contours), {}, BoolOp::UnionSubject);
    const double t = seconds_since(t0);
    std::fprintf(stderr, "  (union gave %zu polygons)\n", r.size());
    return t;
}

double time_push_compact(std::vector<Shape> in, int pushes) {
    Boundary b = Boundary::from_shapes(std::move(in));
    b.compact();
    std::mt19937 rng(1);
    std::vector<Shape> probes;
    for (int k = 0; k < pushes; ++k) {
        // Half the pushes overlap an existing rectangle (a cluster of two and
        // a union), half land in a free gap.
        const AABB near = b.shapes()[rng() % b.size()].aabb();
        const int d = k % 2 ? 5 : 11;
        probes.emplace_back(Rectangle({near.min.x + d, near.min.y + d}, {near.min.x + d + 4, near.min.y + d + 4}));
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (Shape& s : probes) {
        b.push(std::move(s));
        b.compact();
    }
    return seconds_since(t0) / pushes;
}

void run_case(const char* name, std::vector<Shape> in, size_t ref_cap) {
    const size_t n = in.size();
    std::printf("\n== %s, n = %zu\n", name, n);
    size_t out_n = 0, bytes = 0;
    const double t_ix = time_indexed(in, &out_n, &bytes);
    std::printf("indexed compact         %10.3f s   -> %zu shapes, %.1f bytes/input shape (shapes + index)\n", t_ix,
                out_n, double(bytes) / double(n));
    const double t_union = time_clipper_union(in);
    std::printf("plain Clipper union     %10.3f s   ratio union/indexed = %.2f\n", t_union, t_union / t_ix);

    const size_t m = std::min(n, ref_cap);
    std::vector<Shape> prefix(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(m));
    size_t ref_n = 0, ix_n = 0;
    const double t_ref = time_reference(prefix, &ref_n);
    const double t_ix_m = m == n ? t_ix : time_indexed(prefix, &ix_n);
    if (m == n) ix_n = out_n;
    std::printf("reference (n = %zu)  %10.3f s   indexed on same = %.3f s   ratio reference/indexed = %.1f%s\n", m,
                t_ref, t_ix_m, t_ref / t_ix_m, ref_n == ix_n ? "" : "  (RESULT SIZES DIFFER)");
    if (m < n) {
        const double est = t_ref * double(n) / double(m) * double(n) / double(m);
        std::printf("reference est. at n     %10.1f s   ratio est. reference/indexed = %.0f\n", est, est / t_ix);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // --quick shrinks everything tenfold (a smoke run).
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const size_t k = quick ? 10 : 1;
    std::mt19937 rng(2024);
    run_case("disjoint rectangles", disjoint_rects(100000 / k, rng), 30000 / k);
    run_case("disjoint rectangles", disjoint_rects(1000000 / k, rng), 30000 / k);
    run_case("overlapping rectangles", overlapping_rects(100000 / k, rng), 5000 / k);

    std::vector<Shape> compact_base = disjoint_rects(1000000 / k, rng);
    const double t_push = time_push_compact(compact_base, 1000);
    std::printf("\n== push + compact of one touching rectangle into a compacted boundary of %zu\n", compact_base.size());
    std::printf("indexed                 %10.1f us per push+compact\n", t_push * 1e6);
    return 0;
}
