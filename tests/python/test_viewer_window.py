"""The viewer window, driven like a user would: under Xvfb, with xdotool.

One viewer process runs on a small design (viewer_child.py) through a
sequence of steps; each step acts and then checks screenshot pixels and the
trace lines on standard error. The window is closed at the end the way a
window manager closes it (a WM_DELETE_WINDOW client message), and
launch_viewer must then return None.

Screen positions: the window opens at (0, 0) with 1200 x 800 pixels; the left
panel is 200 px wide, so the canvas starts at x = 200, and the world origin
starts at canvas (400, 300) with 0.1 px per DBU. Widget positions in the left
panel follow its fixed layout (fixed font sizes, fixed scroll-area heights).
"""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
TOOLS = ("Xvfb", "xdotool", "import")
needs_x = pytest.mark.skipif(any(shutil.which(t) is None for t in TOOLS) or not ctypes.util.find_library("X11"),
                             reason="needs Xvfb, xdotool, ImageMagick import and libX11")

TITLE = "GDS Layout Viewer (via Python)"
TITLE_PATTERN = "^GDS Layout Viewer \\(via Python\\)$"  # xdotool takes a regular expression
SCREEN_W, SCREEN_H = 1280, 1024
CANVAS_X = 200

# Left-panel widgets (window coordinates).
FILTER_FIELD = (105, 40)
FIRST_CELL_ROW = (100, 66)
SECOND_CELL_ROW = (100, 84)
RULER_CHECKBOX = (17, 523)
FIRST_LAYER_DRC_CHECKBOX = (92, 590)  # after a two-letter style name


# ---- X helpers ----------------------------------------------------------------

@pytest.fixture(scope="module")
def display():
    if any(shutil.which(t) is None for t in TOOLS):
        pytest.skip("needs Xvfb, xdotool and ImageMagick import")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        xvfb.kill()
        pytest.skip("Xvfb did not start")
    yield f":{number.decode().strip()}"
    xvfb.terminate()
    xvfb.wait(timeout=10)


def run(display, *args, timeout=20):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(list(args), env=env, check=True, capture_output=True, timeout=timeout).stdout


def xdo(display, *args):
    run(display, "xdotool", *[str(a) for a in args])
    time.sleep(0.25)  # let the frame loop see each input on its own frame


def click_at(display, x, y):
    xdo(display, "mousemove", x, y)
    xdo(display, "click", 1)


def screenshot(display):
    raw = run(display, "import", "-window", "root", "-depth", "8", "rgb:-")
    assert len(raw) == SCREEN_W * SCREEN_H * 3
    return raw


def pixel(shot, x, y):
    i = (y * SCREEN_W + x) * 3
    return shot[i], shot[i + 1], shot[i + 2]


def count(shot, box, test):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(*pixel(shot, x, y)))


def greenish(r, g, b):  # the translucent fill of the green layer
    return g > r + 25 and g > b + 25


def pure_green(r, g, b):  # the layer colour itself: outlines and halo dashes
    return g > 150 and r < 80 and b < 80


def ruler_yellow(r, g, b):  # (255, 240, 80)
    return r > 200 and g > 190 and b < 140


def highlight_yellow(r, g, b):  # (255, 230, 80): the selected shape's rule context
    return r > 200 and g > 180 and b < 140


def close_like_a_window_manager(display, window):
    """Sends WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager's close button does."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    assert dpy, "cannot open the X display"
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        assert x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)


def wait_for_window(display, child, err_path, timeout=60):
    env = dict(os.environ, DISPLAY=display)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        assert child.poll() is None, "the viewer exited early:\n" + err_path.read_text()
        found = subprocess.run(["xdotool", "search", "--name", TITLE_PATTERN], env=env, capture_output=True)
        if found.returncode == 0 and found.stdout.split():
            return int(found.stdout.split()[0])
        time.sleep(0.2)
    raise AssertionError("no viewer window appeared")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# ---- the session ----------------------------------------------------------------

@needs_x
def test_viewer_window_session(display, tmp_path):
    err_path = tmp_path / "viewer.err"
    with open(err_path, "wb") as err:
        child = subprocess.Popen([sys.executable, str(HERE / "viewer_child.py")], env=dict(os.environ, DISPLAY=display),
                                 stdout=subprocess.PIPE, stderr=err)
    try:
        window = wait_for_window(display, child, err_path)
        time.sleep(1.0)
        trace = err_path.read_text()
        assert "[viewer] LayoutViewer::new: start (2 cells)\n" in trace
        assert '[viewer] set_selected_cell: "top"\n' in trace
        assert "[viewer] set_selected_cell: flattening cell with instances...\n" in trace
        assert "[viewer] set_selected_cell: flatten done (2 shapes)\n" in trace
        assert "[viewer] set_selected_cell: overlay cache done (1 entries)\n" in trace

        # Start: the green rectangle (0, 0)-(2000, 1000) spans window x 600..800, y 200..300.
        shot = screenshot(display)
        assert greenish(*pixel(shot, 700, 250))
        assert not greenish(*pixel(shot, 700, 400))
        assert count(shot, (CANVAS_X, 0, 900, 650), highlight_yellow) == 0

        # An idle window sleeps between events instead of spinning.
        before = cpu_seconds(child.pid)
        time.sleep(2.0)
        assert cpu_seconds(child.pid) - before < 1.0

        # Pan: drag with the secondary button by (+50, +50).
        xdo(display, "mousemove", 700, 450)
        xdo(display, "mousedown", 3)
        xdo(display, "mousemove", 725, 475)
        xdo(display, "mousemove", 750, 500)
        xdo(display, "mouseup", 3)
        shot = screenshot(display)
        assert greenish(*pixel(shot, 790, 340))  # now x 650..850, y 250..350
        assert not greenish(*pixel(shot, 620, 220))

        # Zoom: five wheel steps up over the rectangle's centre (750, 300)
        # grow it about that point (factor 1.05 a step), so its right edge
        # moves from 850 to beyond 870 while the centre stays green.
        xdo(display, "mousemove", 750, 300)
        for _ in range(5):
            xdo(display, "click", 4)
        shot = screenshot(display)
        assert greenish(*pixel(shot, 750, 300))
        assert greenish(*pixel(shot, 868, 300))
        assert not greenish(*pixel(shot, 900, 300))

        # Click: selecting the rectangle shows its spacing halo in yellow;
        # clicking it again deselects it.
        xdo(display, "click", 1)
        shot = screenshot(display)
        assert count(shot, (CANVAS_X, 0, 900, 650), highlight_yellow) > 50
        xdo(display, "click", 1)
        shot = screenshot(display)
        assert count(shot, (CANVAS_X, 0, 900, 650), highlight_yellow) == 0

        # Halo flag of the layer: dashed halo lines in the layer colour appear
        # outside the rectangle (its own outline is inside the checked band).
        band = (560, 150, 620, 450)  # left of the rectangle (x >= ~622 after the zoom)
        assert count(shot, band, pure_green) == 0
        click_at(display, *FIRST_LAYER_DRC_CHECKBOX)
        shot = screenshot(display)
        assert count(shot, band, pure_green) > 20

        # Ruler: switch it on and drag with the primary button.
        click_at(display, *RULER_CHECKBOX)
        assert count(screenshot(display), (CANVAS_X, 0, 900, 650), ruler_yellow) == 0
        xdo(display, "mousemove", 300, 560)
        xdo(display, "mousedown", 1)
        for x in (340, 380, 420, 460):
            xdo(display, "mousemove", x, 560)
        xdo(display, "mouseup", 1)
        shot = screenshot(display)
        # The line (kept horizontal far from any shape), its end dots and its text.
        assert count(shot, (290, 540, 480, 580), ruler_yellow) > 100

        # Filter: typing "leaf" leaves one row; clicking it selects the leaf cell.
        click_at(display, *FILTER_FIELD)
        xdo(display, "type", "--delay", 80, "LEAF")
        shot = screenshot(display)
        row_bg = pixel(shot, 180, SECOND_CELL_ROW[1])
        panel_bg = pixel(shot, 180, 150)
        assert row_bg == panel_bg  # the selected "* top" row is filtered away
        click_at(display, *FIRST_CELL_ROW)
        time.sleep(0.5)
        assert '[viewer] set_selected_cell: "leaf"\n' in err_path.read_text()
        assert "[viewer] set_selected_cell: DRC done\n" in err_path.read_text()

        # Close it as a window manager does: launch_viewer returns None.
        close_like_a_window_manager(display, window)
        out, _ = child.communicate(timeout=30)
        assert child.returncode == 0, err_path.read_text()
        assert out.decode().strip() == "launch_viewer returned None"
        assert "[viewer] launch_viewer: window loop returned\n" in err_path.read_text()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()


@needs_x
def test_demo_design_shows_layers_drc_markers_and_halos(display, tmp_path):
    """examples/view.py's design: shapes, DRC markers from the driver, and the
    METAL1 halos once its "DRC" box is ticked. Set QEL_VIEWER_SCREENSHOT to a
    .png path to keep the final screenshot."""
    err_path = tmp_path / "demo.err"
    with open(err_path, "wb") as err:
        child = subprocess.Popen([sys.executable, str(HERE.parents[1] / "examples" / "view.py")],
                                 env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE, stderr=err)
    try:
        window = wait_for_window(display, child, err_path)
        time.sleep(1.0)
        trace = err_path.read_text()
        assert '[viewer] set_selected_cell: "top"\n' in trace
        assert "[viewer] set_selected_cell: DRC done (0 violations)" not in trace
        shot = screenshot(display)
        canvas = (CANVAS_X, 0, 900, 650)
        metal1 = pixel(shot, 15, FIRST_LAYER_DRC_CHECKBOX[1])  # the first layer row's swatch: METAL1
        assert count(shot, canvas, lambda r, g, b: (r, g, b) == metal1) > 100  # its outlines

        def marker_red(r, g, b):  # error markers, (255, 60, 60) at 0.7
            return r > 150 and g < 110 and b < 110 and r > g + 80

        assert count(shot, canvas, marker_red) > 20
        before = count(shot, canvas, lambda r, g, b: (r, g, b) == metal1)
        click_at(display, 120, FIRST_LAYER_DRC_CHECKBOX[1])  # METAL1's "DRC" box
        shot = screenshot(display)
        assert count(shot, canvas, lambda r, g, b: (r, g, b) == metal1) > before + 200  # the dashed halos
        keep = os.environ.get("QEL_VIEWER_SCREENSHOT")
        if keep:
            run(display, "import", "-window", "root", "-crop", "1200x800+0+0", keep)
        close_like_a_window_manager(display, window)
        child.communicate(timeout=30)
        assert child.returncode == 0, err_path.read_text()
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()


def test_launch_viewer_without_a_display_raises_runtime_error(tmp_path):
    code = ("import qel_zun, sys\n"
            "sys.path.insert(0, %r)\n"
            "from viewer_child import design\n"
            "try:\n"
            "    qel_zun.launch_viewer(design())\n"
            "except RuntimeError as e:\n"
            "    print('RuntimeError', e)\n") % str(HERE)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, timeout=60)
    assert out.returncode == 0, out.stderr.decode()
    assert out.stdout.decode().startswith("RuntimeError GLFW error")


def test_launch_viewer_call_shape():
    from qel_zun import _core

    assert _core.launch_viewer.__text_signature__ == "(design)"
    with pytest.raises(TypeError, match="^argument 'design': 'int' object cannot be converted to 'Design'$"):
        _core.launch_viewer(42)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'design'"):
        _core.launch_viewer()
