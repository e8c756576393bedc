#pragma once
// The native window: GLFW + OpenGL 3 + ImGui, running the viewer's frame
// loop on the calling thread until the window is closed.
#include <expected>
#include <functional>
#include <string>

#include "design/design.hpp"
#include "viewer/layout_viewer.hpp"

namespace qel::viewer::shell {

inline constexpr const char* kWindowTitle = "GDS Layout Viewer (via Python)";

// What one frame cost: the update (panels, input, canvas drawing commands)
// and the whole frame up to the finished buffer swap.
struct FrameStats {
    double update_ms = 0.0;
    double frame_ms = 0.0;
};
// Called after every frame when given (benchmarks, tests); the loop then
// paints continuously. Returning false closes the window.
using FrameHook = std::function<bool(LayoutViewer&, const FrameStats&)>;

// Opens a 1200 x 800 window on the design and returns when it is closed;
// the error is the window shell's own text when it cannot be created.
std::expected<void, std::string> launch_viewer(design::Design design, DrcRunner run_drc = engine_drc_runner(),
                                               TraceSink trace = trace_to_stderr, FrameHook hook = {});

}  // namespace qel::viewer::shell
