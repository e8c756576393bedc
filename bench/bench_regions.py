"""Regions at scale: qel_zun against KLayout and gdstk on layouts shaped like
real ones, every measurement in its own interpreter, all in one run.

Inputs (the same for every library):
* random: off-grid rectangles 50-500 DBU on a square field sized so that about
  a quarter of it is covered (the ordinary density of a metal layer);
* chain: a jogged wire, staggered rectangles each overlapping the next;
* mesh: a power mesh of horizontal and vertical strap segments (a hole in
  every cell).

Workloads:
* add: Cell.add_shape(..., check=False) of N shapes, per call (gdstk:
  Cell.add of a rectangle; KLayout: Shapes.insert of a Box), and the memory
  per stored rectangle (resident growth / N);
* merge: the layer's region united (qel_zun: Boundary::merged, through
  bench/region_merge.cpp built against build/libqel_core.a; KLayout:
  Region.merge);
* insert-after-read: read a GDS file of N random rectangles, then time one
  and a second add_shape into that cell (KLayout: Shapes.insert; gdstk:
  Cell.add);
* gds: write and read a flat file of N random rectangles; read a file of
  N/5 concave polygons (L, U and T shapes of 6 to 8 vertices).

    python bench/bench_regions.py                 # 1e4, 1e5, 1e6
    python bench/bench_regions.py --sizes 10000 100000
    python bench/bench_regions.py --sizes 1000000 --parts insert gds
"""
from __future__ import annotations

import argparse
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SYSTEMS = ("qel_zun", "gdstk", "klayout")
MODULES = {"qel_zun": "qel_zun", "gdstk": "gdstk", "klayout": "klayout.db"}


# ------------------------------------------------------------------ inputs
def random_rects(n: int, seed: int = 1):
    rnd = random.Random(seed)
    side = int(500 * math.sqrt(n))
    out = []
    for _ in range(n):
        w, h = rnd.randint(50, 500), rnd.randint(50, 500)
        x, y = rnd.randint(0, side - w), rnd.randint(0, side - h)
        out.append((x, y, x + w, y + h))
    return out


def chain(n: int):
    """Jogged wires of 1000 pieces each, stacked 200 DBU apart: every piece
    overlaps the next by 20 x 25 DBU, so each wire is one touching group."""
    out = []
    for i in range(n):
        y = (i // 1000) * 200 + (i % 2) * 25
        x = (i % 1000) * 100
        out.append((x, y, x + 120, y + 50))
    return out


def mesh(n: int):
    """A power mesh: k x k cells of 100 DBU pitch, each side a strap segment
    20 DBU wide overlapping its neighbours; one connected region with a hole
    in every cell (about n / 2 holes)."""
    k = max(1, int(math.sqrt(n / 2)))
    pitch, width = 100, 20
    out = []
    for j in range(k + 1):
        for i in range(k):
            out.append((i * pitch, j * pitch, (i + 1) * pitch + width, j * pitch + width))  # horizontal
            out.append((j * pitch, i * pitch, j * pitch + width, (i + 1) * pitch + width))  # vertical
    return out[:max(n, 2)]


INPUTS = {"random": random_rects, "chain": chain, "mesh": mesh}


def concave_polygons(n: int, seed: int = 2):
    """L, U and T shapes of 6 to 8 vertices, on a grid."""
    rnd = random.Random(seed)
    cols = int(math.sqrt(n)) + 1
    out = []
    for i in range(n):
        x, y = (i % cols) * 400, (i // cols) * 400
        a, b, t = rnd.randint(150, 300), rnd.randint(150, 300), rnd.randint(30, 60)
        kind = i % 3
        if kind == 0:  # L, 6 vertices
            pts = [(x, y), (x + a, y), (x + a, y + t), (x + t, y + t), (x + t, y + b), (x, y + b)]
        elif kind == 1:  # U, 8 vertices
            pts = [(x, y), (x + a, y), (x + a, y + b), (x + a - t, y + b), (x + a - t, y + t),
                   (x + t, y + t), (x + t, y + b), (x, y + b)]
        else:  # T, 8 vertices
            m = x + a // 2
            pts = [(x, y + b - t), (m - t // 2, y + b - t), (m - t // 2, y), (m + t // 2, y),
                   (m + t // 2, y + b - t), (x + a, y + b - t), (x + a, y + b), (x, y + b)]
        out.append(pts)
    return out


def rss_bytes() -> int:
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


# ------------------------------------------------------------------- add
def add_shapes(system: str, rects):
    if system == "qel_zun":
        from qel_zun import Cell, LayerId, Shape

        cell, layer, R = Cell("top"), LayerId(1, 0), Shape.rect
        add = cell.add_shape
        start = time.perf_counter()
        for r in rects:
            add(layer, R(*r), False)
        return time.perf_counter() - start, cell
    if system == "gdstk":
        import gdstk

        cell = gdstk.Cell("top")
        start = time.perf_counter()
        for x0, y0, x1, y1 in rects:
            cell.add(gdstk.rectangle((x0, y0), (x1, y1), layer=1, datatype=0))
        return time.perf_counter() - start, cell
    import klayout.db as db

    layout = db.Layout()
    shapes = layout.create_cell("top").shapes(layout.layer(1, 0))
    start = time.perf_counter()
    for x0, y0, x1, y1 in rects:
        shapes.insert(db.Box(x0, y0, x1, y1))
    return time.perf_counter() - start, layout


# ------------------------------------------------------------------ merge
def merge(system: str, rects, path: str):
    if system == "qel_zun":
        exe = os.path.join(ROOT, "build", "bench", "region_merge")
        with open(path, "wb") as f:
            import array

            f.write(array.array("i", [c for r in rects for c in r]).tobytes())
        out = subprocess.run([exe, path], capture_output=True, text=True, check=True).stdout
        r = json.loads(out.strip().splitlines()[-1])
        return r["merged_s"], r["pieces"]
    if system == "klayout":
        import klayout.db as db

        region = db.Region()
        for x0, y0, x1, y1 in rects:
            region.insert(db.Box(x0, y0, x1, y1))
        start = time.perf_counter()
        region.merge()
        return time.perf_counter() - start, region.count()
    import gdstk

    polys = [gdstk.rectangle((x0, y0), (x1, y1)) for x0, y0, x1, y1 in rects]
    start = time.perf_counter()
    out = gdstk.boolean(polys, [], "or")
    return time.perf_counter() - start, len(out)


# ------------------------------------------------------------------- gds
def write_rect_file(rects, path: str):
    import gdstk

    lib = gdstk.Library("bench", unit=1e-6, precision=1e-9)
    cell = lib.new_cell("top")
    for x0, y0, x1, y1 in rects:
        cell.add(gdstk.rectangle((x0 / 1000, y0 / 1000), (x1 / 1000, y1 / 1000), layer=1, datatype=0))
    lib.write_gds(path)


def write_poly_file(polys, path: str):
    import gdstk

    lib = gdstk.Library("bench", unit=1e-6, precision=1e-9)
    cell = lib.new_cell("top")
    for pts in polys:
        cell.add(gdstk.Polygon([(x / 1000, y / 1000) for x, y in pts], layer=1, datatype=0))
    lib.write_gds(path)


def read_file(system: str, path: str):
    start = time.perf_counter()
    if system == "qel_zun":
        from qel_zun import read_gds_file

        keep = read_gds_file(path)
    elif system == "gdstk":
        import gdstk

        keep = gdstk.read_gds(path)
    else:
        import klayout.db as db

        keep = db.Layout()
        keep.read(path)
    return time.perf_counter() - start, keep


def write_file(system: str, rects, path: str):
    """Builds the library's own layout of the rectangles (not timed) and
    times writing it."""
    if system == "qel_zun":
        from qel_zun import Cell, Design, LayerId, Library, Shape, Technology

        lib, cell, layer = Library("bench"), Cell("top"), LayerId(1, 0)
        for r in rects:
            cell.add_shape(layer, Shape.rect(*r), False)
        lib.add_cell(cell)
        tech = Technology()
        tech.dbu_per_um = 1000
        design = Design(tech, lib)
        from qel_zun import write_gds_file

        start = time.perf_counter()
        write_gds_file(design, path)
        return time.perf_counter() - start
    if system == "gdstk":
        import gdstk

        lib = gdstk.Library("bench", unit=1e-6, precision=1e-9)
        cell = lib.new_cell("top")
        for x0, y0, x1, y1 in rects:
            cell.add(gdstk.rectangle((x0 / 1000, y0 / 1000), (x1 / 1000, y1 / 1000), layer=1, datatype=0))
        start = time.perf_counter()
        lib.write_gds(path)
        return time.perf_counter() - start
    import klayout.db as db

    layout = db.Layout()
    layout.dbu = 0.001
    shapes = layout.create_cell("top").shapes(layout.layer(1, 0))
    for r in rects:
        shapes.insert(db.Box(*r))
    start = time.perf_counter()
    layout.write(path)
    return time.perf_counter() - start


def insert_after_read(system: str, path: str):
    """Reads the file (not timed), then times the first and second insertion
    into its cell."""
    if system == "qel_zun":
        from qel_zun import LayerId, Shape, read_gds_file

        lib, _ = read_gds_file(path)
        cell = lib.get_cell_by_name("top")
        layer = LayerId(1, 0)
        t = []
        for k in range(2):
            start = time.perf_counter()
            cell.add_shape(layer, Shape.rect(100 + k, 100, 300, 300), False)
            t.append(time.perf_counter() - start)
        return t
    if system == "gdstk":
        import gdstk

        cell = gdstk.read_gds(path).cells[0]
        t = []
        for k in range(2):
            start = time.perf_counter()
            cell.add(gdstk.rectangle((0.1 + k, 0.1), (0.3, 0.3), layer=1, datatype=0))
            t.append(time.perf_counter() - start)
        return t
    import klayout.db as db

    layout = db.Layout()
    layout.read(path)
    shapes = layout.top_cell().shapes(layout.layer(1, 0))
    t = []
    for k in range(2):
        start = time.perf_counter()
        shapes.insert(db.Box(100 + k, 100, 300, 300))
        t.append(time.perf_counter() - start)
    return t


# ------------------------------------------------------------ child side
def run_one(args) -> None:
    workload, system, what, n = args.one[0], args.one[1], args.one[2], int(args.one[3])
    __import__(MODULES[system])
    tmp = args.tmp
    if workload == "add":
        rects = INPUTS[what](n)
        before = rss_bytes()
        seconds, keep = add_shapes(system, rects)
        grown = rss_bytes() - before
        print(json.dumps({"seconds": seconds, "rss": grown, "n": len(rects)}))
        del keep
    elif workload == "merge":
        seconds, pieces = merge(system, INPUTS[what](n), os.path.join(tmp, "rects.bin"))
        print(json.dumps({"seconds": seconds, "pieces": pieces}))
    elif workload == "insert":
        print(json.dumps({"times": insert_after_read(system, os.path.join(tmp, f"rects{n}.gds"))}))
    elif workload == "read":
        seconds, keep = read_file(system, os.path.join(tmp, f"{what}{n}.gds"))
        print(json.dumps({"seconds": seconds}))
    elif workload == "write":
        print(json.dumps({"seconds": write_file(system, random_rects(n), os.path.join(tmp, f"w_{system}.gds"))}))


def child(args, workload, system, what, n):
    cmd = [sys.executable, __file__, "--tmp", args.tmp, "--one", workload, system, what, str(n)]
    proc = subprocess.run(cmd, capture_output=True, text=True, timeout=args.timeout)
    if proc.returncode != 0:
        err = proc.stderr.strip().splitlines()
        print(f"    {system:8} not run ({err[-1] if err else 'failed'})")
        return None
    return json.loads(proc.stdout.strip().splitlines()[-1])


def ratios(label, results, key="seconds", scale=1.0, unit="s"):
    line = f"  {label:38}"
    for system in SYSTEMS:
        r = results.get(system)
        line += f" {system} " + (f"{r[key] * scale:10.4f} {unit}" if r else "      -   ") + " |"
    print(line)
    ours = results.get("qel_zun")
    if ours:
        parts = []
        for peer in ("gdstk", "klayout"):
            if peer in results and results[peer][key] > 0:
                parts.append(f"/{peer} {ours[key] / results[peer][key]:.2f}x")
        if parts:
            print(f"  {'':38} ratio qel_zun " + ", ".join(parts))


def build_merge_tool():
    exe = os.path.join(ROOT, "build", "bench", "region_merge")
    os.makedirs(os.path.dirname(exe), exist_ok=True)
    libs = subprocess.run(["pkg-config", "--libs", "polyclipping"], capture_output=True, text=True).stdout.split()
    subprocess.run(["g++", "-std=c++23", "-O2", "-DNDEBUG", "-I" + os.path.join(ROOT, "src", "core"),
                    os.path.join(HERE, "region_merge.cpp"), os.path.join(ROOT, "build", "libqel_core.a"),
                    *libs, "-lfmt", "-o", exe], check=True)


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--sizes", type=int, nargs="+", default=[10_000, 100_000, 1_000_000])
    p.add_argument("--timeout", type=float, default=600)
    p.add_argument("--parts", nargs="+", default=["add", "merge", "insert", "gds"],
                   help="which workloads to run (add, merge, insert, gds)")
    p.add_argument("--tmp", help=argparse.SUPPRESS)
    p.add_argument("--one", nargs=4, help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.one:
        run_one(args)
        return 0
    build_merge_tool()
    with tempfile.TemporaryDirectory() as tmp:
        args.tmp = tmp
        if "add" in args.parts:
            print("add_shape, per call (microseconds), and bytes per stored rectangle:")
        for what in (INPUTS if "add" in args.parts else ()):
            for n in args.sizes:
                res = {s: r for s in SYSTEMS if (r := child(args, "add", s, what, n))}
                ratios(f"{what} {n}", res, scale=1e6 / n, unit="us")
                if what == "random" and n == max(args.sizes):
                    mem = {s: {"b": r["rss"] / r["n"]} for s, r in res.items()}
                    ratios(f"{what} {n} bytes per rectangle", mem, key="b", unit="B")
        if "merge" in args.parts:
            print("merging a layer into its region (seconds):")
        for what in (INPUTS if "merge" in args.parts else ()):
            for n in args.sizes:
                systems = SYSTEMS if n <= 100_000 else ("qel_zun", "klayout")
                res = {s: r for s in systems if (r := child(args, "merge", s, what, n))}
                ratios(f"{what} {n}", res)
        n = max(args.sizes)
        if "insert" not in args.parts and "gds" not in args.parts:
            return 0
        write_rect_file(random_rects(n), os.path.join(tmp, f"rects{n}.gds"))
        write_poly_file(concave_polygons(n // 5), os.path.join(tmp, f"poly{n // 5}.gds"))
        if "insert" in args.parts:
            print(f"one insertion into a cell read from a file of {n} rectangles (first, second; milliseconds):")
            res = {s: r for s in SYSTEMS if (r := child(args, "insert", s, "rects", n))}
            for k, label in ((0, "first insertion"), (1, "second insertion")):
                ratios(label, {s: {"t": r["times"][k]} for s, r in res.items()}, key="t", scale=1e3, unit="ms")
        if "gds" in args.parts:
            print("GDSII (seconds):")
            ratios(f"read {n} rectangles", {s: r for s in SYSTEMS if (r := child(args, "read", s, "rects", n))})
            ratios(f"write {n} rectangles", {s: r for s in SYSTEMS if (r := child(args, "write", s, "rects", n))})
            ratios(f"read {n // 5} concave polygons",
                   {s: r for s in SYSTEMS if (r := child(args, "read", s, "poly", n // 5))})
    return 0


if __name__ == "__main__":
    sys.exit(main())
