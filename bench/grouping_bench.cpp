// Overlap grouping of violation regions: the indexed group_by_overlap
// against the plain all-pairs union-find (tests/cpp/drc/grouping_reference.hpp)
// on the same random off-grid polygons (rectangles of 50-500 DBU and some
// triangles, about a quarter of the field covered). Prints times and
// ratios; checks that both give the same groups. Not a test.
//
// The plain procedure is quadratic; it runs only up to 20000 polygons.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "drc/grouping.hpp"
#include "drc/grouping_reference.hpp"  // tests/cpp

using namespace qel;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<geo::PolygonF64> random_polygons(size_t n, std::mt19937& rng) {
    // Mean area about 275 x 275 x 0.9; a field of n times four times that.
    const double field = std::sqrt(static_cast<double>(n) * 4.0 * 68000.0);
    std::uniform_real_distribution<double> pos(0, field), len(50, 500);
    std::bernoulli_distribution triangle(0.2);
    std::vector<geo::PolygonF64> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double x = pos(rng), y = pos(rng), w = len(rng), h = len(rng);
        if (triangle(rng))
            out.emplace_back(std::vector<geo::Vector2>{{x, y}, {x + w, y}, {x, y + h}}, geo::PolygonKind::Convex);
        else
            out.emplace_back(std::vector<geo::Vector2>{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}},
                             geo::PolygonKind::Convex);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const std::vector<size_t> sizes = quick ? std::vector<size_t>{1000, 10000} : std::vector<size_t>{1000, 10000, 20000, 100000, 1000000};
    std::printf("%10s %8s %12s %12s %8s\n", "polygons", "groups", "indexed s", "all-pairs s", "ratio");
    for (size_t n : sizes) {
        std::mt19937 rng(static_cast<unsigned>(n));
        const auto polygons = random_polygons(n, rng);
        auto t0 = std::chrono::steady_clock::now();
        const auto groups = drc::group_by_overlap(polygons);
        const double ours = seconds_since(t0);
        if (n <= 20000) {
            t0 = std::chrono::steady_clock::now();
            const auto ref = drc::reference::all_pairs_groups(polygons);
            const double theirs = seconds_since(t0);
            std::printf("%10zu %8zu %12.4f %12.4f %8.4f%s\n", n, groups.size(), ours, theirs, ours / theirs,
                        ref == groups ? "" : "  MISMATCH");
        } else {
            std::printf("%10zu %8zu %12.4f %12s %8s\n", n, groups.size(), ours, "-", "-");
        }
    }
    return 0;
}
