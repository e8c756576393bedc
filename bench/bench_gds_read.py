"""Reading real GDSII files: qel_zun against KLayout in the same process.

One layout of N random rectangles (default 1e6; 50-500 DBU, off-grid, over a
square that they cover about a quarter of) is written by KLayout, by gdstk
and by qel_zun (each writes boxes as 5-point BOUNDARY records). Each file is
read by qel_zun and by KLayout in turn, alternating, best of five: the time
and the memory the result holds (RSS after the read minus before, with freed
memory handed back to the system first, so every figure belongs to that
read alone). One read by each, before the measured rounds, is not counted:
the first call of a module touches its code pages, which RSS would count as
memory the result holds. Ratios are qel_zun / KLayout (below 1: qel_zun is
faster or smaller).

    python bench/bench_gds_read.py [--rects N] [--rounds R]
"""
from __future__ import annotations

import argparse
import ctypes
import gc
import os
import random
import sys
import tempfile
import time

_libc = ctypes.CDLL("libc.so.6")


def rss() -> int:
    gc.collect()
    _libc.malloc_trim(0)
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def random_rects(n: int, seed: int = 1):
    rng = random.Random(seed)
    side = int((n * 275 * 275 * 4) ** 0.5)  # a quarter covered by mean 275 x 275 boxes
    out = []
    for _ in range(n):
        x, y = rng.randrange(side), rng.randrange(side)
        out.append((x, y, x + rng.randrange(50, 501), y + rng.randrange(50, 501)))
    return out


def write_klayout(rects, path):
    import klayout.db as db

    layout = db.Layout()
    layout.dbu = 0.001
    shapes = layout.create_cell("top").shapes(layout.layer(1, 0))
    for x0, y0, x1, y1 in rects:
        shapes.insert(db.Box(x0, y0, x1, y1))
    layout.write(path)


def write_gdstk(rects, path):
    import gdstk

    lib = gdstk.Library("bench", unit=1e-6, precision=1e-9)
    cell = lib.new_cell("top")
    for x0, y0, x1, y1 in rects:
        cell.add(gdstk.rectangle((x0 / 1000, y0 / 1000), (x1 / 1000, y1 / 1000), layer=1, datatype=0))
    lib.write_gds(path)


def write_ours(rects, path):
    from qel_zun import Cell, Design, LayerId, Library, Shape, Technology, write_gds_file

    lib = Library("bench")
    cell = Cell("top")
    layer = LayerId(1, 0)
    for r in rects:
        cell.add_shape(layer, Shape.rect(*r), check=False)
    lib.add_cell(cell)
    tech = Technology()
    tech.dbu_per_um = 1000
    write_gds_file(Design(tech, lib), path)


def read_ours(path):
    from qel_zun import read_gds_file

    return read_gds_file(path)


def read_klayout(path):
    import klayout.db as db

    layout = db.Layout()
    layout.read(path)
    return layout


def measure(read, path):
    before = rss()
    start = time.perf_counter()
    keep = read(path)
    seconds = time.perf_counter() - start
    held = rss() - before
    del keep
    return seconds, held


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rects", type=int, default=1_000_000)
    p.add_argument("--rounds", type=int, default=5)
    args = p.parse_args()
    rects = random_rects(args.rects)
    writers = {"klayout": write_klayout, "gdstk": write_gdstk, "qel_zun": write_ours}
    print(f"{args.rects} random rectangles, read by qel_zun and KLayout (best of {args.rounds}, alternating):")
    with tempfile.TemporaryDirectory() as tmp:
        for writer, write in writers.items():
            path = os.path.join(tmp, f"{writer}.gds")
            try:
                write(rects, path)
            except ImportError as e:
                print(f"  written by {writer:8}: not run ({e})")
                continue
            best = {"qel_zun": (float("inf"), 0), "klayout": (float("inf"), 0)}
            for read in (read_ours, read_klayout):
                measure(read, path)  # warm-up, not counted
            for _ in range(args.rounds):
                for name, read in (("qel_zun", read_ours), ("klayout", read_klayout)):
                    s, m = measure(read, path)
                    best[name] = (min(best[name][0], s), max(best[name][1], m) if best[name][1] else m)
            (qs, qm), (ks, km) = best["qel_zun"], best["klayout"]
            print(f"  written by {writer:8} ({os.path.getsize(path) / 1e6:5.1f} MB): "
                  f"qel_zun {qs:6.3f} s {qm / 1e6:6.1f} MB   klayout {ks:6.3f} s {km / 1e6:6.1f} MB   "
                  f"ratio time {qs / ks:5.2f}  memory {qm / km if km else float('nan'):5.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
