// Frame times of the layout viewer on a big flat cell, in a real window
// (run under Xvfb by bench/viewer_frames.sh; Mesa's software renderer).
//
// The cell holds n shapes on three layers (a solid, a hatched and an
// unfilled one): random off-grid rectangles, L-shaped polygons and two-leg
// paths, about a quarter coverage; the DRC run on it finds about one
// violation per ten shapes, drawn as markers. Frames are timed at three
// zooms: the whole cell in view (shapes of half a pixel or less), about one
// pixel per shape (a tenth of the cell in view) and zoomed in (a few dozen
// shapes), with the view still and, zoomed out, with the view moving every
// frame (a pan of a few pixels a frame; a zoom step a frame), with and
// without the markers. A still view may be served from what the previous
// frame painted; a moving one never is. Each phase paints 30 frames after 5
// warm-up frames; the update time (panels and canvas drawing commands) and
// the whole frame (up to the finished buffer swap) are reported as median
// and maximum wall time, and the frame's CPU time summed over the process's
// threads (the renderer's included) as median: on a machine shared with
// other work the wall times grow with the load, the CPU time much less.
//
// Usage: viewer_frames [--quick]   (--quick: 1e5 shapes instead of 1e6)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <variant>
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
    bool markers;
    // The view of measured frame k (counting warm-up frames): zoom and the
    // world point at the canvas centre.
    std::function<void(viewer::Viewport&, int k)> view;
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

// Puts world point (cx, cy) at the canvas centre at zoom z.
void centre_on(viewer::Viewport& v, double z, double cx, double cy) {
    v.zoom = z;
    v.offset = {static_cast<float>(v.canvas_size.x / 2 - z * cx), static_cast<float>(v.canvas_size.y / 2 + z * cy)};
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const size_t n = quick ? 100000 : 1000000;
    int32_t side = 0;
    auto t0 = std::chrono::steady_clock::now();
    design::Design d = big_design(n, side);
    const double build_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    const double mid = side / 2.0;
    const auto fit = [side](const viewer::Viewport& v) {
        return std::min(v.canvas_size.x, v.canvas_size.y) / static_cast<double>(side);
    };
    // Still views, then views that move every frame: a pan of 3 px right and
    // 2 px down a frame, and a zoom step of 4% a frame about the centre (from
    // 0.8 to about 3 times the whole-cell zoom: every shape stays a few
    // pixels or less, and the sizes cross the painting thresholds).
    const auto still = [&](double zoom_or_fit) {
        return [&, zoom_or_fit](viewer::Viewport& v, int) { centre_on(v, zoom_or_fit == 0.0 ? fit(v) : zoom_or_fit, mid, mid); };
    };
    const auto pan = [&](double zoom_or_fit) {
        return [&, zoom_or_fit](viewer::Viewport& v, int k) {
            const double z = zoom_or_fit == 0.0 ? fit(v) : zoom_or_fit;
            centre_on(v, z, mid - 3.0 * k / z, mid + 2.0 * k / z);
        };
    };
    const auto zoom_steps = [&](viewer::Viewport& v, int k) { centre_on(v, fit(v) * 0.8 * std::pow(1.04, k), mid, mid); };
    // About 100 DBU per pixel: a tenth of the cell's width in a 700 px canvas.
    constexpr double kOnePx = 0.01;
    std::vector<Phase> phases{{"whole cell", true, still(0.0), {}, {}, {}},
                              {"whole, pan", true, pan(0.0), {}, {}, {}},
                              {"whole, zoom", true, zoom_steps, {}, {}, {}},
                              {"1 px per shape", true, still(kOnePx), {}, {}, {}},
                              {"1 px, pan", true, pan(kOnePx), {}, {}, {}},
                              {"zoomed in", true, still(1.0), {}, {}, {}},
                              {"whole, no DRC", false, still(0.0), {}, {}, {}},
                              {"no DRC, pan", false, pan(0.0), {}, {}, {}},
                              {"no DRC, zoom", false, zoom_steps, {}, {}, {}}};
    constexpr int kWarmUp = 5, kMeasured = 30;
    size_t phase = 0;
    int frame = 0;
    double startup_s = 0.0;
    size_t violations = 0, points = 0, edges = 0, regions = 0;
    double last_cpu = 0.0;
    t0 = std::chrono::steady_clock::now();
    auto hook = [&](viewer::LayoutViewer& v, const viewer::shell::FrameStats& s) {
        if (startup_s == 0.0) {
            startup_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (v.drc_result()) {
                violations = v.drc_result()->violations.size();
                for (const auto& viol : v.drc_result()->violations) {
                    const auto& g = viol.location.geometry;
                    points += std::holds_alternative<rules::ViolationPoint>(g);
                    edges += std::holds_alternative<rules::ViolationEdge>(g);
                    regions += std::holds_alternative<rules::ViolationRegion>(g);
                }
            }
        } else {
            // The first frame shows the viewer's initial view; the others the
            // view the hook set for them.
            Phase& p = phases[phase];
            const double cpu = process_cpu_ms();
            if (frame >= kWarmUp) {
                p.update_ms.push_back(s.update_ms);
                p.frame_ms.push_back(s.frame_ms);
                p.cpu_ms.push_back(cpu - last_cpu);
            }
            if (++frame == kWarmUp + kMeasured) {
                frame = 0;
                if (++phase == phases.size()) return false;
            }
        }
        last_cpu = process_cpu_ms();
        const Phase& next = phases[phase];
        v.show_drc_violations = next.markers;
        next.view(v.viewport, frame);
        return true;
    };
    auto shown = viewer::shell::launch_viewer(std::move(d), viewer::engine_drc_runner(), [](std::string_view) {}, hook);
    if (!shown) {
        std::fprintf(stderr, "viewer_frames: %s\n", shown.error().c_str());
        return 1;
    }
    std::printf("viewer frames: %zu shapes (rectangles, L polygons, paths; 3 layers), cell %d x %d DBU\n", n, side, side);
    std::printf("  build the cell %.2f s; open the window and select the cell (draw list, DRC: %zu violations: %zu points, "
                "%zu edges, %zu regions) %.2f s\n",
                build_s, violations, points, edges, regions, startup_s);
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
