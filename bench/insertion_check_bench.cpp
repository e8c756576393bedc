// The automatic check of a checked insertion (drc/insertion_check) into a
// cell of n random off-grid rectangles (50-500 DBU, a quarter of the area
// covered), against the plain procedure it replaces: run_drc before and
// after the insertion. Rules: a width and a same-layer spacing rule of 100
// DBU. The check's time is the checked insertion's less the same unchecked
// insertion into a twin cell (which every insertion pays).
//
// Usage: insertion_check_bench [--quick]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "drc/checks/run_drc.hpp"
#include "drc/insertion_check.hpp"
#include "geo/rectangle.hpp"
#include "library/cell.hpp"
#include "tech/technology.hpp"

using namespace qel;

namespace {

std::vector<geo::Rectangle> random_rects(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    const double side = std::sqrt(double(n) * 275.0 * 275.0 / -std::log(0.75));
    std::uniform_int_distribution<int> size(50, 500), pos(0, int(side));
    std::vector<geo::Rectangle> out;
    for (size_t i = 0; i < n; ++i) {
        const int w = size(rng), h = size(rng), x = pos(rng), y = pos(rng);
        out.push_back({{x, y}, {x + w, y + h}});
    }
    return out;
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void run(size_t n, size_t insertions) {
    tech::Technology tech;
    (void)tech.add_rule(rules::DRCRule::min_width("M1.W", {1, 0}, 100));
    (void)tech.add_rule(rules::DRCRule::min_spacing_intra("M1.S", {1, 0}, 100));
    const std::vector<geo::Rectangle> rects = random_rects(n + insertions, unsigned(n));
    library::Cell cell("top");
    for (size_t i = 0; i < n; ++i) cell.add_shape_unchecked(1, 0, rects[i]);
    library::Cell twin = cell;
    drc::InsertionChecker checker;
    auto t = std::chrono::steady_clock::now();
    checker.insert_and_check(cell, tech, {1, 0}, rects[n]);  // seeds the check with two full runs
    const double first = seconds_since(t);
    twin.add_shape_unchecked(1, 0, rects[n]);
    std::vector<double> check;
    size_t found = 0;
    for (size_t i = n + 1; i < n + insertions; ++i) {
        t = std::chrono::steady_clock::now();
        found += checker.insert_and_check(cell, tech, {1, 0}, rects[i]).size();
        const double checked = seconds_since(t);
        t = std::chrono::steady_clock::now();
        twin.add_shape_unchecked(1, 0, rects[i]);
        const double unchecked = seconds_since(t);
        if (checker.last_was_incremental()) check.push_back(std::max(checked - unchecked, 0.0));
    }
    t = std::chrono::steady_clock::now();
    (void)drc::checks::run_drc(cell, tech);
    (void)drc::checks::run_drc(cell, tech);
    const double plain = seconds_since(t);
    std::sort(check.begin(), check.end());
    double mean = 0;
    for (double c : check) mean += c;
    mean /= double(std::max<size_t>(check.size(), 1));
    std::printf("check of add_shape into %8zu shapes: mean %7.3f ms, median %7.3f ms, max %7.3f ms over %zu "
                "insertions (%zu new violations); first %8.1f ms; plain before/after run_drc %9.1f ms; "
                "ratio %.5f\n",
                n, mean * 1e3, check.empty() ? 0.0 : check[check.size() / 2] * 1e3,
                check.empty() ? 0.0 : check.back() * 1e3, check.size(), found, first * 1e3, plain * 1e3,
                mean / plain);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    run(10'000, 200);
    if (!quick) run(100'000, 30);
    return 0;
}
