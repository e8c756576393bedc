// Frame times of the layout viewer on a big flat cell, in a real window
// (run under Xvfb by bench/viewer_frames.sh; Mesa's software renderer).
//
// The cell holds n shapes on three layers (a solid, a hatched and an
// unfilled one): random off-grid rectangles, L-shaped polygons and two-leg
// paths, about a quarter coverage. The viewer opens on it, then frames are
// timed at three zooms: the whole cell in view (every shape below half a
// pixel), about one pixel per shape (a tenth of the cell in view, every
// shape painted), and zoomed in (a few dozen shapes). Each phase paints 30
// frames after 5 warm-up frames; the update time (panels and canvas
// drawing commands) and the whole frame (up to the finished buffer swap) are
// reported as median and maximum wall time, and the frame's CPU time summed
// over the process's threads (the renderer's included) as median: on a
// machine shared with other work the wall times grow with the load, the CPU
// time much less.
//
// Usage: viewer_frames [--quick]   (--quick: 1e5 shapes instead of 1e6)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "design/design.hpp"
#include "library/library.hpp"
#include "tech/technology.hpp"
#include "viewer/shell/viewer_window.hpp"

using namespace qel;

namespace {

design::Design big_design(size_t n, int32_t& side) {
    // Shapes average about 2e4 DBU^2; a quarter coverage needs 8e4 DBU^2 each.
    side = static_cast<int32_t>(std::sqrt(static_cast<double>(n) * 8e4));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> pos(0, side);
    std::uniform_int_distribution<int32_t> len(40, 300);
    std::uniform_int_distribution<int> kind(0, 9);
    library::Cell cell("big");
    const ids::LayerId layers[3] = {{1, 0}, {2, 0}, {3, 0}};
    for (size_t i = 0; i < n; ++i) {
        const int32_t x = pos(rng), y = pos(rng), w = len(rng), h = len(rng) / 2 + 20;
        const ids::LayerId layer = layers[i % 3];
        const int k = kind(rng);
        if (k < 7) {
            cell.add_shape_unchecked(layer, geo::Rectangle({x, y}, {x + w, y + h}));
        } else if (k < 9) {
            cell.add_shape_unchecked(layer, geo::Polygon(std::vector<geo::Vertex>{
                                                {x, y}, {x + w, y}, {x + w, y + h}, {x + w / 2, y + h},
                                                {x + w / 2, y + 2 * h}, {x, y + 2 * h}}));
        } else {
            cell.add_shape_unchecked(layer, geo::Path({{x, y}, {x + w, y}, {x + w, y + h}}, 30, geo::EndStyle::Butt));
        }
    }
    library::Library lib("bench");
    lib.add_cell(std::move(cell));
    tech::Technology tech;
    tech.add_layer_def(layers[0], "A", tech::LayerStyle::from_rgb(40, 90, 220, true, tech::FillStyle::Solid, "A"));
    tech.add_layer_def(layers[1], "B", tech::LayerStyle::from_rgb(220, 60, 60, true, tech::FillStyle::Diagonal, "B"));
    tech.add_layer_def(layers[2], "C", tech::LayerStyle::from_rgb(60, 220, 60, true, tech::FillStyle::NoFill, "C"));
    return design::Design(std::move(tech), std::move(lib));
}

struct Phase {
    const char* name;
    double zoom;  // 0: fit the whole cell
    std::vector<double> update_ms, frame_ms, cpu_ms;
};

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const size_t n = quick ? 100000 : 1000000;
    int32_t side = 0;
    auto t0 = std::chrono::steady_clock::now();
    design::Design d = big_design(n, side);
    const double build_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::vector<Phase> phases{{"whole cell", 0.0, {}, {}},
                              {"1 px per shape", 0.0, {}, {}},
                              {"zoomed in", 1.0, {}, {}},
                              {"whole, no DRC", 0.0, {}, {}}};
    // About 100 DBU per pixel: a tenth of the cell's width in a 700 px canvas.
    phases[1].zoom = 0.01;
    constexpr int kWarmUp = 5, kMeasured = 30;
    size_t phase = 0;
    int frame = 0;
    double startup_s = 0.0;
    size_t violations = 0;
    double last_cpu = 0.0;
    t0 = std::chrono::steady_clock::now();
    auto hook = [&](viewer::LayoutViewer& v, const viewer::shell::FrameStats& s) {
        if (startup_s == 0.0) {
            startup_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            violations = v.drc_result ? v.drc_result->violations.size() : 0;
        }
        Phase& p = phases[phase];
        const double cpu = process_cpu_ms();
        if (frame >= kWarmUp) {
            p.update_ms.push_back(s.update_ms);
            p.frame_ms.push_back(s.frame_ms);
            p.cpu_ms.push_back(cpu - last_cpu);
        }
        last_cpu = cpu;
        if (++frame == kWarmUp + kMeasured) {
            frame = 0;
            if (++phase == phases.size()) return false;
        }
        // Centre the cell and set the phase's zoom (fit on the canvas size).
        const Phase& next = phases[phase];
        v.show_drc_violations = phase != 3;  // the last phase shows the shapes alone
        const double fit = std::min(v.viewport.canvas_size.x, v.viewport.canvas_size.y) / static_cast<double>(side);
        v.viewport.zoom = next.zoom == 0.0 ? fit : next.zoom;
        v.viewport.offset = {static_cast<float>(v.viewport.canvas_size.x / 2 - v.viewport.zoom * side / 2),
                             static_cast<float>(v.viewport.canvas_size.y / 2 + v.viewport.zoom * side / 2)};
        return true;
    };
    auto shown = viewer::shell::launch_viewer(std::move(d), viewer::engine_drc_runner(), [](std::string_view) {}, hook);
    if (!shown) {
        std::fprintf(stderr, "viewer_frames: %s\n", shown.error().c_str());
        return 1;
    }
    std::printf("viewer frames: %zu shapes (rectangles, L polygons, paths; 3 layers), cell %d x %d DBU\n", n, side, side);
    std::printf("  build the cell %.2f s; open the window and select the cell (draw list, DRC: %zu violations) %.2f s\n",
                build_s, violations, startup_s);
    std::printf("  %-16s %14s %14s %14s %14s %14s\n", "view", "update med ms", "update max ms", "frame med ms",
                "frame max ms", "frame CPU ms");
    for (const Phase& p : phases) {
        const double umax = p.update_ms.empty() ? 0.0 : *std::max_element(p.update_ms.begin(), p.update_ms.end());
        const double fmax = p.frame_ms.empty() ? 0.0 : *std::max_element(p.frame_ms.begin(), p.frame_ms.end());
        std::printf("  %-16s %14.2f %14.2f %14.2f %14.2f %14.2f\n", p.name, median(p.update_ms), umax,
                    median(p.frame_ms), fmax, median(p.cpu_ms));
    }
    return 0;
}
