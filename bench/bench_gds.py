"""GDSII writing and reading speed of qel_zun against gdstk and KLayout.

Two layouts, built by every library through its Python API (not timed):

* rects: one cell holding N rectangles (default 1e6) on layer 1/0.
* hierarchy: a leaf cell holding one rectangle, R row cells each holding C
  references to the leaf (default 1000 x 1000), and a top cell referring to
  every row.

For each layout and library: the time to write the library's own layout to a
GDS file, and the time to read one common file (the one gdstk wrote, so that
every reader gets the same bytes). Each measurement runs in its own
interpreter. Output: seconds per library and the ratios qel_zun / peer
(below 1 means qel_zun is faster).

    python bench/bench_gds.py             # full size
    python bench/bench_gds.py --quick     # 1e5 rectangles, 100 x 100
"""
from __future__ import annotations

import argparse
import json
import os
import sys
import tempfile
import time

from bench_common import grid, run_child, size_parser


# ------------------------------------------------------------------ qel_zun
def qel_build(workload: str, args):
    from qel_zun import Cell, Design, Instance, LayerId, Library, Orientation, Shape, Technology

    lib = Library("bench")
    layer = LayerId(1, 0)
    if workload == "rects":
        cell = Cell("top")
        for i in range(args.rects):
            x, y = grid(i)
            cell.add_shape(layer, Shape.rect(x, y, x + 10, y + 10), check=False)
        lib.add_cell(cell)
    else:
        leaf = Cell("leaf")
        leaf.add_shape(layer, Shape.rect(0, 0, 10, 10), check=False)
        leaf_id = lib.add_cell(leaf)
        row_ids = []
        for r in range(args.rows):
            row = Cell(f"row{r}")
            for c in range(args.cols):
                row.add_instance(Instance(f"i{c}", leaf_id, c * 20, 0, Orientation.R0), lib)
            row_ids.append(lib.add_cell(row))
        top = Cell("top")
        for r, rid in enumerate(row_ids):
            top.add_instance(Instance(f"r{r}", rid, 0, r * 20, Orientation.R0), lib)
        lib.add_cell(top)
    tech = Technology()
    tech.dbu_per_um = 1000
    return Design(tech, lib)


def qel_write(design, path):
    from qel_zun import write_gds_file

    write_gds_file(design, path)


def qel_read(path):
    from qel_zun import read_gds_file

    return read_gds_file(path)


# -------------------------------------------------------------------- gdstk
def gdstk_build(workload: str, args):
    import gdstk

    lib = gdstk.Library("bench", unit=1e-9, precision=1e-9)
    if workload == "rects":
        cell = lib.new_cell("top")
        for i in range(args.rects):
            x, y = grid(i)
            cell.add(gdstk.rectangle((x, y), (x + 10, y + 10), layer=1, datatype=0))
    else:
        leaf = lib.new_cell("leaf")
        leaf.add(gdstk.rectangle((0, 0), (10, 10), layer=1, datatype=0))
        rows = []
        for r in range(args.rows):
            row = lib.new_cell(f"row{r}")
            for c in range(args.cols):
                row.add(gdstk.Reference(leaf, (c * 20, 0)))
            rows.append(row)
        top = lib.new_cell("top")
        for r, row in enumerate(rows):
            top.add(gdstk.Reference(row, (0, r * 20)))
    return lib


def gdstk_write(lib, path):
    lib.write_gds(path)


def gdstk_read(path):
    import gdstk

    return gdstk.read_gds(path, unit=1e-9)


# ------------------------------------------------------------------ KLayout
def klayout_build(workload: str, args):
    import klayout.db as db

    layout = db.Layout()
    layout.dbu = 0.001
    li = layout.layer(1, 0)
    if workload == "rects":
        shapes = layout.create_cell("top").shapes(li)
        for i in range(args.rects):
            x, y = grid(i)
            shapes.insert(db.Box(x, y, x + 10, y + 10))
    else:
        leaf = layout.create_cell("leaf")
        leaf.shapes(li).insert(db.Box(0, 0, 10, 10))
        rows = []
        for r in range(args.rows):
            row = layout.create_cell(f"row{r}")
            for c in range(args.cols):
                row.insert(db.CellInstArray(leaf.cell_index(), db.Trans(c * 20, 0)))
            rows.append(row)
        top = layout.create_cell("top")
        for r, row in enumerate(rows):
            top.insert(db.CellInstArray(row.cell_index(), db.Trans(0, r * 20)))
    return layout


def klayout_write(layout, path):
    layout.write(path)


def klayout_read(path):
    import klayout.db as db

    layout = db.Layout()
    layout.read(path)
    return layout


SYSTEMS = {
    "qel_zun": (qel_build, qel_write, qel_read),
    "gdstk": (gdstk_build, gdstk_write, gdstk_read),
    "klayout": (klayout_build, klayout_write, klayout_read),
}


def run_one(workload: str, system: str, common: str, workdir: str, args) -> None:
    """Child process: build, time the write, time the read of the common file."""
    build, write, read = SYSTEMS[system]
    layout = build(workload, args)
    out = os.path.join(workdir, f"{workload}_{system}.gds")
    start = time.perf_counter()
    write(layout, out)
    written = time.perf_counter() - start
    del layout
    result = {"write": written, "bytes": os.path.getsize(out)}
    if common:
        start = time.perf_counter()
        keep = read(common)
        result["read"] = time.perf_counter() - start
        del keep
    print(json.dumps(result))


def measure(workload: str, system: str, common: str, workdir: str, args) -> dict | None:
    return run_child(__file__, [workload, system, common, workdir], workload, system, args)


def main() -> int:
    p = size_parser(__doc__)
    p.add_argument("--quick", action="store_true", help="1e5 rectangles and a 100 x 100 hierarchy")
    p.add_argument("--one", nargs=4, metavar=("WORKLOAD", "SYSTEM", "COMMON", "DIR"), help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.quick:
        args.rects, args.rows, args.cols = 100_000, 100, 100
    if args.one:
        run_one(*args.one, args)
        return 0

    labels = {"rects": f"{args.rects} rectangles in one cell",
              "hierarchy": f"{args.rows} x {args.cols} hierarchy"}
    with tempfile.TemporaryDirectory() as workdir:
        for workload in ("rects", "hierarchy"):
            print(f"{labels[workload]}:")
            # gdstk writes the common input first (its own read is timed then too).
            results = {}
            first = measure(workload, "gdstk", "", workdir, args)
            common = os.path.join(workdir, f"{workload}_gdstk.gds")
            if first is None or not os.path.exists(common):
                print("  gdstk is needed to write the common input; skipped")
                continue
            for system in ("qel_zun", "gdstk", "klayout"):
                r = measure(workload, system, common, workdir, args)
                if r is None:
                    continue
                results[system] = r
                print(f"  {system:8} write {r['write']:7.3f} s ({r['bytes'] / 1e6:6.1f} MB)   "
                      f"read {r['read']:7.3f} s")
            ours = results.get("qel_zun")
            if ours:
                for peer in ("gdstk", "klayout"):
                    if peer in results:
                        w = ours["write"] / results[peer]["write"] if results[peer]["write"] > 0 else float("nan")
                        rd = ours["read"] / results[peer]["read"] if results[peer]["read"] > 0 else float("nan")
                        print(f"  ratio qel_zun / {peer}: write {w:.2f}   read {rd:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
