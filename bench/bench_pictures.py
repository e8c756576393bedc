"""Pictures of big cells: qel_zun's render (PNG and SVG) against KLayout's
headless LayoutView.save_image on the same GDSII file, in one run.

The input is what real layouts look like: random off-grid rectangles
overlapping at about a quarter coverage, jogged wires and a strap mesh, on
four layers, flat in one cell. Times are the best of three; KLayout's
time excludes loading the file into its view (ours excludes reading it too).
"""
from __future__ import annotations

import argparse
import os
import random
import sys
import tempfile
import time


def build(n: int, path: str) -> None:
    from qel_zun import Cell, Design, EndStyle, LayerId, Library, Shape, Technology, Vertex, write_gds_file
    rng = random.Random(7)
    side = int((n * 400 * 400 * 4) ** 0.5)  # about a quarter covered by the rectangles
    cell = Cell("big")
    rects = n * 8 // 10
    for _ in range(rects):
        x, y = rng.randrange(side), rng.randrange(side)
        cell.add_shape(LayerId(1), Shape.rect(x, y, x + rng.randrange(60, 700), y + rng.randrange(60, 700)),
                       check=False)
    wires = n // 10
    for _ in range(wires // 8):
        x, y = rng.randrange(side), rng.randrange(side)
        pts = [Vertex(x, y)]
        for k in range(8):
            x += rng.randrange(200, 2000) if k % 2 == 0 else 0
            y += rng.randrange(-1500, 1500) if k % 2 else 0
            pts.append(Vertex(x, y))
        cell.add_shape(LayerId(2), Shape.path(pts, 90, EndStyle.Butt), check=False)
    # A power mesh: a few hundred straps each way across the whole cell.
    straps = max(1, min(300, n // 20))
    pitch = side // straps
    for k in range(straps):
        cell.add_shape(LayerId(3), Shape.rect(k * pitch, 0, k * pitch + 120, side), check=False)
        cell.add_shape(LayerId(3), Shape.rect(0, k * pitch, side, k * pitch + 120), check=False)
    for _ in range(n - rects - wires // 8 - 2 * straps):
        x, y = rng.randrange(side), rng.randrange(side)
        cell.add_shape(LayerId(4), Shape.rect(x, y, x + 100, y + 100), check=False)
    lib = Library("bench")
    lib.add_cell(cell)
    write_gds_file(Design(Technology(), lib), path)


def best(f, repeat: int = 3) -> float:
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times)


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--sizes", type=int, nargs="+", default=[1000, 100_000, 1_000_000])
    p.add_argument("--quick", action="store_true", help="sizes 1000 and 100000")
    args = p.parse_args()
    sizes = [1000, 100_000] if args.quick else args.sizes
    import qel_zun
    try:
        import klayout.db as kdb
        import klayout.lay as klay
    except ImportError:
        klay = None
    print(f"{'shapes':>9} {'qel png':>9} {'qel svg':>9} {'svg KiB':>8} {'KLayout':>9} {'ratio':>6}")
    with tempfile.TemporaryDirectory() as tmp:
        for n in sizes:
            gds = os.path.join(tmp, f"big{n}.gds")
            build(n, gds)
            lib, _ = qel_zun.read_gds_file(gds)
            t_png = best(lambda: qel_zun.render(lib, "big", format="png"))
            svg_len = 0

            def svg() -> None:
                nonlocal svg_len
                svg_len = len(qel_zun.render(lib, "big"))
            t_svg = best(svg)
            t_kl = float("nan")
            if klay is not None:
                view = klay.LayoutView()
                view.load_layout(gds, True)
                view.max_hier()
                view.zoom_fit()
                out = os.path.join(tmp, "kl.png")
                t_kl = best(lambda: view.save_image(out, 800, 600))
            print(f"{n:>9} {t_png * 1e3:>7.0f}ms {t_svg * 1e3:>7.0f}ms {svg_len / 1024:>8.0f} "
                  f"{t_kl * 1e3:>7.0f}ms {t_png / t_kl:>6.2f}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
