/*
 * Opens a GLFW window with an OpenGL 3.3 core context, sets up ImGui on it and runs the viewer's
 * frame loop on the calling thread until the window closes or a frame hook returns false. A
 * Session records each setup step that succeeded, so that its destructor undoes exactly those
 * steps, canvas textures included, on every early return. Input callbacks reset a counter reached
 * through the window's user pointer. The loop polls and paints while that counter is positive or a
 * hook is given, and otherwise blocks on events with a timeout. Each frame builds the panels
 * through ViewerShell, renders and swaps, then either reports its timings to the hook or sleeps to
 * cap the frame rate.
 */
#include "viewer/shell/viewer_window.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include "viewer/shell/imgui_painter.hpp"
#include "viewer/shell/viewer_shell.hpp"

namespace qel::viewer::shell {

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;
// The loop paints at most this often, and after the last input keeps
// painting a few frames (hover effects settle) before it sleeps until the
// next event. An idle window therefore costs nothing, also under Xvfb,
// where swap intervals do not throttle.
constexpr auto kMinFrameTime = std::chrono::microseconds(16667);
// After input sets the counter to 3, the loop polls and paints three frames (3→2→1→0) and then
// waits; input arriving during a poll resets it again.
constexpr int kFramesAfterInput = 3;
// glfwWaitEventsTimeout returns after this long even without events, so an idle window still
// repaints about twice a second.
constexpr double kIdleWait = 0.5;  // seconds; repaints now and then anyway

// GLFW's description of the error the last call raised, or `fallback`.
std::string glfw_failure(const char* fallback) {
    const char* description = nullptr;
    // glfwGetError returns the oldest pending error code and clears it; the description is left
    // null when there is none.
    const int code = glfwGetError(&description);
    if (code == GLFW_NO_ERROR) return fallback;
    // A null description still yields a readable message by using the fallback text.
    return "GLFW error " + std::to_string(code) + ": " + (description ? description : fallback);
}

// Counts input so that the loop knows when to keep painting.
struct InputCounter {
    // Starting at kFramesAfterInput makes the first frames after launch paint without waiting for
    // input.
    int frames_left = kFramesAfterInput;
};

void note_input(GLFWwindow* w) {
    // Until the user pointer is set at launch, a callback finds null and does nothing.
    if (auto* c = static_cast<InputCounter*>(glfwGetWindowUserPointer(w))) c->frames_left = kFramesAfterInput;
}

// Resizes, refresh requests and focus changes count as input too, so a resized or uncovered window
// is repainted before the loop sleeps.
void install_input_callbacks(GLFWwindow* w) {
    glfwSetCursorPosCallback(w, [](GLFWwindow* win, double, double) { note_input(win); });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* win, int, int, int) { note_input(win); });
    glfwSetScrollCallback(w, [](GLFWwindow* win, double, double) { note_input(win); });
    glfwSetKeyCallback(w, [](GLFWwindow* win, int, int, int, int) { note_input(win); });
    glfwSetCharCallback(w, [](GLFWwindow* win, unsigned) { note_input(win); });
    glfwSetCursorEnterCallback(w, [](GLFWwindow* win, int) { note_input(win); });
    glfwSetWindowFocusCallback(w, [](GLFWwindow* win, int) { note_input(win); });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow* win, int, int) { note_input(win); });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow* win) { note_input(win); });
}

// The error_code overload of exists does not throw; when the file is missing, ImGui's built-in
// font is added at the same pixel size instead.
ImFont* add_font(const char* path, float size, const ImWchar* ranges) {
    ImGuiIO& io = ImGui::GetIO();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return io.Fonts->AddFontFromFileTTF(path, size, nullptr, ranges);
    ImFontConfig config;
    config.SizePixels = size;
    return io.Fonts->AddFontDefault(&config);
}

// On a system without these two files, all five fonts are ImGui's built-in font at their
// respective sizes.
Fonts load_fonts() {
    // Latin-1 (µ) plus the arrows block (↔).
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2190, 0x21FF, 0};
    const char* sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char* mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    Fonts f;
    f.ui = add_font(sans, 14.0f, ranges);
    f.heading = add_font(sans, 19.0f, ranges);
    f.small = add_font(sans, 12.0f, ranges);
    f.proportional = add_font(sans, 24.0f, ranges);  // scaled per text
    f.monospace = add_font(mono, 14.0f, ranges);
    return f;
}

// Releases whatever was set up, in reverse order, on every way out.
struct Session {
    bool glfw = false;
    GLFWwindow* window = nullptr;
    bool imgui = false;
    bool glfw_backend = false;
    bool gl_backend = false;
    CanvasTextures textures;
    // Texture deletion comes first, while the GL context still exists. Locals declared after the
    // Session in launch_viewer (counter, viewer, shell) are destroyed before this destructor runs.
    ~Session() {
        // A zero name marks a slot whose texture was never generated, as after an early return
        // before the texture loop.
        for (const CanvasTextures::Slot& slot : textures.slots)
            if (slot.name) glDeleteTextures(1, &slot.name);
        if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
        if (glfw_backend) ImGui_ImplGlfw_Shutdown();
        if (imgui) ImGui::DestroyContext();
        if (window) glfwDestroyWindow(window);
        if (glfw) glfwTerminate();
    }
};

}  // namespace

std::expected<void, std::string> launch_viewer(design::Design design, DrcRunner run_drc, TraceSink trace,
                                               FrameHook hook) {
    trace("[viewer] launch_viewer: building window options (1200x800)\n");
    Session s;
    glfwGetError(nullptr);  // forget errors of earlier windows
    if (!glfwInit()) return std::unexpected(glfw_failure("GLFW could not be initialised"));
    s.glfw = true;
    // A 3.3 core, forward-compatible context matches the "#version 330" shaders that the OpenGL 3
    // back end is initialised with below.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);

    trace("[viewer] launch_viewer: starting window loop\n");
    s.window = glfwCreateWindow(kWidth, kHeight, kWindowTitle, nullptr, nullptr);
    if (!s.window) return std::unexpected(glfw_failure("the window could not be created"));
    glfwMakeContextCurrent(s.window);
    // Waits for vblank where the driver honours it; the sleep at the end of each frame caps the
    // rate where it does not.
    glfwSwapInterval(1);
    InputCounter counter;
    // The counter lives on this stack frame, so it outlives every callback invocation made during
    // the loop.
    glfwSetWindowUserPointer(s.window, &counter);
    install_input_callbacks(s.window);  // before the backend, which chains to them

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    s.imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    // Null file names stop ImGui from reading or writing its settings and log files.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    const Fonts fonts = load_fonts();
    // When the font could not be added, ImGui keeps its own default.
    if (fonts.ui) io.FontDefault = fonts.ui;
    ImGui::StyleColorsDark();
    // The true argument makes ImGui install its own callbacks, which chain to the ones installed
    // above.
    if (!ImGui_ImplGlfw_InitForOpenGL(s.window, true))
        return std::unexpected(std::string("the GLFW back end of the GUI toolkit could not be initialised"));
    s.glfw_backend = true;
    if (!ImGui_ImplOpenGL3_Init("#version 330"))
        return std::unexpected(std::string("the OpenGL 3 back end of the GUI toolkit could not be initialised"));
    s.gl_backend = true;

    trace("[viewer] launch_viewer: creating LayoutViewer\n");
    LayoutViewer viewer(std::move(design), std::move(run_drc), trace);
    // Each slot gets a texture with nearest filtering and clamped edges, so canvas image pixels
    // appear unblurred and nothing wraps at the borders.
    for (CanvasTextures::Slot& slot : s.textures.slots) {
        GLuint name = 0;
        glGenTextures(1, &name);
        slot.name = name;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    ViewerShell shell(viewer, fonts, s.textures);
    trace("[viewer] launch_viewer: LayoutViewer ready\n");

    using Clock = std::chrono::steady_clock;
    while (!glfwWindowShouldClose(s.window)) {
        // With a hook, the loop always polls so that benchmarks run continuously; without one, it
        // polls only while the counter is positive, otherwise it blocks for up to kIdleWait.
        if (hook || counter.frames_left > 0) {
            glfwPollEvents();
            --counter.frames_left;
        } else {
            glfwWaitEventsTimeout(kIdleWait);
        }
        // A close request that arrived during the poll or wait ends the loop before another frame
        // is built.
        if (glfwWindowShouldClose(s.window)) break;
        // Taken after event handling, so waiting time counts neither toward frame_ms nor toward
        // the rate cap.
        const auto frame_start = Clock::now();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        shell.update();
        ImGui::Render();
        int fb_w = 0, fb_h = 0;
        // The framebuffer size can differ from the window size on scaled displays, and the
        // viewport must use the framebuffer size.
        glfwGetFramebufferSize(s.window, &fb_w, &fb_h);
        glViewport(0, 0, fb_w, fb_h);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(s.window);
        if (hook) {
            glFinish();  // count the rendering, not just its submission
            const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
            const FrameStats stats{viewer.frame_time_ms, ms(Clock::now() - frame_start)};
            if (!hook(viewer, stats)) break;
            // Frames reported to a hook skip the sleep and run uncapped.
            continue;
        }
        // Returns at once when the frame took longer than kMinFrameTime, so the loop runs at most
        // about 60 frames a second.
        std::this_thread::sleep_until(frame_start + kMinFrameTime);
    }
    trace("[viewer] launch_viewer: window loop returned\n");
    return {};
}

}  // namespace qel::viewer::shell
