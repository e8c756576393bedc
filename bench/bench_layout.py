"""Layout-building speed of qel_zun against gdstk and KLayout.

Two workloads, each run by every library through its Python API:

* rects: insert N rectangles (default 1e6) into one cell; qel_zun uses
  ``Cell.add_shape(..., check=False)``.
* hierarchy: a leaf cell holding one rectangle, R row cells each holding C
  instances of the leaf (default 1000 x 1000), and a top cell holding one
  instance of every row, stored in a library.

Each measurement runs in its own interpreter so that the resident-memory
growth it reports belongs to that workload alone. Output: seconds and memory
per library and the ratio qel_zun / peer (below 1 means qel_zun is faster).

    python bench/bench_layout.py                  # full size
    python bench/bench_layout.py --rects 100000 --rows 100 --cols 100
"""
from __future__ import annotations

import argparse
import json
import sys
import time

from bench_common import grid, run_child, size_parser


def rss_bytes() -> int:
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


# ------------------------------------------------------------------ qel_zun
def qel_rects(n: int):
    from qel_zun import Cell, LayerId, Shape

    cell = Cell("top")
    layer = LayerId(1, 0)
    start = time.perf_counter()
    for i in range(n):
        x, y = grid(i)
        cell.add_shape(layer, Shape.rect(x, y, x + 10, y + 10), check=False)
    return time.perf_counter() - start, cell


def qel_hierarchy(rows: int, cols: int):
    from qel_zun import Cell, Instance, LayerId, Library, Orientation, Shape

    start = time.perf_counter()
    lib = Library("bench")
    leaf = Cell("leaf")
    leaf.add_shape(LayerId(1, 0), Shape.rect(0, 0, 10, 10), check=False)
    leaf_id = lib.add_cell(leaf)
    row_ids = []
    for r in range(rows):
        row = Cell(f"row{r}")
        for c in range(cols):
            row.add_instance(Instance(f"i{c}", leaf_id, c * 20, 0, Orientation.R0), lib)
        row_ids.append(lib.add_cell(row))
    top = Cell("top")
    for r, rid in enumerate(row_ids):
        top.add_instance(Instance(f"r{r}", rid, 0, r * 20, Orientation.R0), lib)
    lib.add_cell(top)
    return time.perf_counter() - start, lib


# -------------------------------------------------------------------- gdstk
def gdstk_rects(n: int):
    import gdstk

    cell = gdstk.Cell("top")
    start = time.perf_counter()
    for i in range(n):
        x, y = grid(i)
        cell.add(gdstk.rectangle((x, y), (x + 10, y + 10), layer=1, datatype=0))
    return time.perf_counter() - start, cell


def gdstk_hierarchy(rows: int, cols: int):
    import gdstk

    start = time.perf_counter()
    lib = gdstk.Library("bench")
    leaf = lib.new_cell("leaf")
    leaf.add(gdstk.rectangle((0, 0), (10, 10), layer=1, datatype=0))
    row_cells = []
    for r in range(rows):
        row = lib.new_cell(f"row{r}")
        for c in range(cols):
            row.add(gdstk.Reference(leaf, (c * 20, 0)))
        row_cells.append(row)
    top = lib.new_cell("top")
    for r, row in enumerate(row_cells):
        top.add(gdstk.Reference(row, (0, r * 20)))
    return time.perf_counter() - start, lib


# ------------------------------------------------------------------ KLayout
def klayout_rects(n: int):
    import klayout.db as db

    layout = db.Layout()
    cell = layout.create_cell("top")
    shapes = cell.shapes(layout.layer(1, 0))
    start = time.perf_counter()
    for i in range(n):
        x, y = grid(i)
        shapes.insert(db.Box(x, y, x + 10, y + 10))
    return time.perf_counter() - start, layout


def klayout_hierarchy(rows: int, cols: int):
    import klayout.db as db

    start = time.perf_counter()
    layout = db.Layout()
    leaf = layout.create_cell("leaf")
    leaf.shapes(layout.layer(1, 0)).insert(db.Box(0, 0, 10, 10))
    row_cells = []
    for r in range(rows):
        row = layout.create_cell(f"row{r}")
        for c in range(cols):
            row.insert(db.CellInstArray(leaf.cell_index(), db.Trans(c * 20, 0)))
        row_cells.append(row)
    top = layout.create_cell("top")
    for r, row in enumerate(row_cells):
        top.insert(db.CellInstArray(row.cell_index(), db.Trans(0, r * 20)))
    return time.perf_counter() - start, layout


WORKLOADS = {
    ("rects", "qel_zun"): qel_rects,
    ("rects", "gdstk"): gdstk_rects,
    ("rects", "klayout"): klayout_rects,
    ("hierarchy", "qel_zun"): qel_hierarchy,
    ("hierarchy", "gdstk"): gdstk_hierarchy,
    ("hierarchy", "klayout"): klayout_hierarchy,
}


def run_one(workload: str, system: str, args) -> None:
    """Child process: run one measurement and print it as JSON."""
    fn = WORKLOADS[(workload, system)]
    # Import first so that the memory figure leaves the module itself out.
    __import__({"qel_zun": "qel_zun", "gdstk": "gdstk", "klayout": "klayout.db"}[system])
    before = rss_bytes()
    if workload == "rects":
        seconds, keep = fn(args.rects)
    else:
        seconds, keep = fn(args.rows, args.cols)
    grown = rss_bytes() - before
    del keep
    print(json.dumps({"seconds": seconds, "rss": grown}))


def measure(workload: str, system: str, args) -> dict | None:
    return run_child(__file__, [workload, system], workload, system, args)


def main() -> int:
    p = size_parser(__doc__)
    p.add_argument("--one", nargs=2, metavar=("WORKLOAD", "SYSTEM"), help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.one:
        run_one(args.one[0], args.one[1], args)
        return 0

    sizes = {"rects": (args.rects, f"{args.rects} rectangles into one cell"),
             "hierarchy": (args.rows * args.cols, f"{args.rows} x {args.cols} hierarchy")}
    for workload in ("rects", "hierarchy"):
        count, label = sizes[workload]
        print(f"{label}:")
        results = {}
        for system in ("qel_zun", "gdstk", "klayout"):
            r = measure(workload, system, args)
            if r is None:
                continue
            results[system] = r
            per = r["rss"] / count if count else 0.0
            print(f"  {system:8} {r['seconds']:8.3f} s   {r['rss'] / 1e6:8.1f} MB ({per:6.1f} B per item)")
        ours = results.get("qel_zun")
        if ours:
            for peer in ("gdstk", "klayout"):
                if peer in results and results[peer]["seconds"] > 0:
                    ratio = ours["seconds"] / results[peer]["seconds"]
                    print(f"  time ratio qel_zun / {peer}: {ratio:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
