"""Hierarchical designs: qel_zun against KLayout (and against its own flat
check) on the same hierarchies, in one run.

Inputs:
* array: a leaf cell holding one 10 x 10 rectangle, R row cells of C leaf
  instances at a 20 DBU pitch, and a top cell of the R rows at a 20 DBU pitch
  (the hierarchy bench_layout.py builds; default 1000 x 1000);
* sram_lib2.gds: a real hierarchical GDSII file (74 cells, 1584 instances),
  every top cell of it.

Measured (seconds; the ratio qel_zun / peer, below 1 means qel_zun is faster):
* check_design with a width and a spacing rule per layer against KLayout's
  deep (hierarchical) mode, Region(begin_shapes_rec, DeepShapeStore) with
  width_check and space_check on every layer, the results counted;
* check_design against run_drc on the flattened top (array only);
* flatten against KLayout's Cell.flatten (array only);
* reading: a top cell holding R x C instances of one leaf, written to
  GDSII and read back (each cell is stored once: memory per instance),
  against KLayout reading the same file.
Every measurement runs in a fresh interpreter.

    python bench/bench_hierarchy.py                 # full size
    python bench/bench_hierarchy.py --rows 100 --cols 100
"""
from __future__ import annotations

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SRAM_CANDIDATES = [HERE.parent / "examples/data/sram_lib2.gds"]
ARRAY_WIDTH, ARRAY_SPACE = 6, 8        # the leaf is clean: 10 wide, 10 apart
DIRTY_WIDTH = 12                       # every leaf breaks it: one finding per placement
SRAM_WIDTH, SRAM_SPACE = 90, 100       # DBU at 2000 DBU/um: about the smallest drawn widths


def rss_bytes() -> int:
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    return 0


def sram_path() -> Path | None:
    return next((p for p in SRAM_CANDIDATES if p.is_file()), None)


# ------------------------------------------------------------------ builders
def qel_array(rows: int, cols: int):
    from qel_zun import Cell, Instance, LayerId, Library, Orientation, Shape

    lib = Library("bench")
    leaf = Cell("leaf")
    leaf.add_shape(LayerId(1, 0), Shape.rect(0, 0, 10, 10), check=False)
    leaf_id = lib.add_cell(leaf)
    row = Cell("row")
    for c in range(cols):
        row.add_instance(Instance(f"i{c}", leaf_id, c * 20, 0, Orientation.R0), lib)
    row_id = lib.add_cell(row)
    top = Cell("top")
    for r in range(rows):
        top.add_instance(Instance(f"r{r}", row_id, 0, r * 20, Orientation.R0), lib)
    top_id = lib.add_cell(top)
    return lib, top_id


def qel_tech(layers, width, space):
    from qel_zun import DrcRule, LayerId, Technology

    tech = Technology()
    for layer in sorted(layers):
        tech.add_rule(DrcRule.min_width(f"W{layer}", LayerId(layer), width))
        tech.add_rule(DrcRule.min_spacing_intra(f"S{layer}", LayerId(layer), space))
    return tech


def klayout_array(rows: int, cols: int):
    import klayout.db as kdb

    layout = kdb.Layout()
    layout.dbu = 0.001
    layer = layout.layer(1, 0)
    leaf = layout.create_cell("leaf")
    leaf.shapes(layer).insert(kdb.Box(0, 0, 10, 10))
    row = layout.create_cell("row")
    for c in range(cols):
        row.insert(kdb.CellInstArray(leaf.cell_index(), kdb.Trans(c * 20, 0)))
    top = layout.create_cell("top")
    for r in range(rows):
        top.insert(kdb.CellInstArray(row.cell_index(), kdb.Trans(0, r * 20)))
    return layout, top


def klayout_deep_check(layout, top, width, space) -> int:
    import klayout.db as kdb

    dss = kdb.DeepShapeStore()
    found = 0
    for li in layout.layer_indexes():
        region = kdb.Region(top.begin_shapes_rec(li), dss)
        found += region.width_check(width).count() + region.space_check(space).count()
    return found


# ------------------------------------------------------------------ measurements
def one(name: str, args) -> dict:
    if name == "array_check_qel":
        from qel_zun import check_design
        lib, top = qel_array(args.rows, args.cols)
        tech = qel_tech([1], ARRAY_WIDTH, ARRAY_SPACE)
        start = time.perf_counter()
        result = check_design(lib, top, tech)
        return {"seconds": time.perf_counter() - start, "found": len(result)}
    if name == "dirty_check_qel":
        from qel_zun import check_design
        lib, top = qel_array(args.rows, args.cols)
        tech = qel_tech([1], DIRTY_WIDTH, ARRAY_SPACE)
        start = time.perf_counter()
        result = check_design(lib, top, tech)
        return {"seconds": time.perf_counter() - start, "found": len(result)}
    if name == "dirty_check_klayout":
        layout, top = klayout_array(args.rows, args.cols)
        start = time.perf_counter()
        found = klayout_deep_check(layout, top, DIRTY_WIDTH, ARRAY_SPACE)
        return {"seconds": time.perf_counter() - start, "found": found}
    if name == "array_check_flat":
        from qel_zun import flatten, run_drc
        lib, top = qel_array(args.rows, args.cols)
        tech = qel_tech([1], ARRAY_WIDTH, ARRAY_SPACE)
        flat = flatten(lib, top)
        start = time.perf_counter()
        result = run_drc(flat, tech)
        return {"seconds": time.perf_counter() - start, "found": len(result)}
    if name == "array_check_klayout":
        layout, top = klayout_array(args.rows, args.cols)
        start = time.perf_counter()
        found = klayout_deep_check(layout, top, ARRAY_WIDTH, ARRAY_SPACE)
        return {"seconds": time.perf_counter() - start, "found": found}
    if name == "array_flatten_qel":
        from qel_zun import flatten
        lib, top = qel_array(args.rows, args.cols)
        start = time.perf_counter()
        flat = flatten(lib, top)
        seconds = time.perf_counter() - start
        return {"seconds": seconds, "found": len(flat.get_shapes_on_layer(flat.get_layers()[0]))}
    if name == "array_flatten_klayout":
        layout, top = klayout_array(args.rows, args.cols)
        start = time.perf_counter()
        top.flatten(-1, True)
        seconds = time.perf_counter() - start
        return {"seconds": seconds, "found": top.shapes(layout.layer(1, 0)).size()}
    if name == "wide_write":
        import qel_zun
        from qel_zun import Cell, Design, Instance, LayerId, Library, Orientation, Shape, Technology
        lib = Library("wide")
        leaf = Cell("leaf")
        leaf.add_shape(LayerId(1, 0), Shape.rect(0, 0, 10, 10), check=False)
        leaf_id = lib.add_cell(leaf)
        top = Cell("top")
        for i in range(args.rows * args.cols):
            top.add_instance(Instance("i", leaf_id, (i % args.cols) * 20, (i // args.cols) * 20, Orientation.R0), lib)
        lib.add_cell(top)
        qel_zun.write_gds_file(Design(Technology(), lib), args.gds)
        return {"seconds": 0.0, "found": args.rows * args.cols}
    if name == "wide_read_qel":
        import qel_zun
        before = rss_bytes()
        start = time.perf_counter()
        lib, _ = qel_zun.read_gds_file(args.gds)
        seconds = time.perf_counter() - start
        return {"seconds": seconds, "rss": rss_bytes() - before, "found": len(qel_zun.cells(lib))}
    if name == "wide_read_klayout":
        import klayout.db as kdb
        before = rss_bytes()
        start = time.perf_counter()
        layout = kdb.Layout()
        layout.read(args.gds)
        seconds = time.perf_counter() - start
        return {"seconds": seconds, "rss": rss_bytes() - before, "found": layout.cells()}
    if name == "sram_check_qel":
        import qel_zun
        lib, _ = qel_zun.read_gds_file(sram_path())
        layers = {l.layer for t in qel_zun.top_cells(lib) for l in qel_zun.flatten(lib, t).get_layers()}
        tech = qel_tech(layers, SRAM_WIDTH, SRAM_SPACE)
        start = time.perf_counter()
        found = sum(len(qel_zun.check_design(lib, t, tech)) for t in qel_zun.top_cells(lib))
        return {"seconds": time.perf_counter() - start, "found": found}
    if name == "sram_check_klayout":
        import klayout.db as kdb
        layout = kdb.Layout()
        layout.read(str(sram_path()))
        start = time.perf_counter()
        found = sum(klayout_deep_check(layout, top, SRAM_WIDTH, SRAM_SPACE) for top in layout.top_cells())
        return {"seconds": time.perf_counter() - start, "found": found}
    raise SystemExit(f"unknown measurement {name}")


def measure(name: str, args) -> dict | None:
    cmd = [sys.executable, __file__, "--one", name, "--rows", str(args.rows), "--cols", str(args.cols),
           "--gds", args.gds]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        err = proc.stderr.strip().splitlines()
        print(f"  {name}: not run ({err[-1] if err else 'failed'})")
        return None
    return json.loads(proc.stdout.strip().splitlines()[-1])


def ratio_line(label: str, ours: dict | None, peer: dict | None) -> None:
    if ours and peer and peer["seconds"] > 0:
        print(f"  ratio {label}: {ours['seconds'] / peer['seconds']:.3g}")


def main() -> int:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rows", type=int, default=1000)
    p.add_argument("--cols", type=int, default=1000)
    p.add_argument("--one", help=argparse.SUPPRESS)
    p.add_argument("--gds", help=argparse.SUPPRESS, default="")
    p.add_argument("--skip-flat", action="store_true", help="leave out run_drc on the flattened array")
    args = p.parse_args()
    if args.one:
        print(json.dumps(one(args.one, args)))
        return 0

    placed = args.rows * args.cols
    print(f"array {args.rows} x {args.cols}: {placed} leaf placements through {args.rows + args.cols} instances "
          f"(width {ARRAY_WIDTH}, spacing {ARRAY_SPACE}; 'dirty': width {DIRTY_WIDTH}, a finding per leaf):")
    results = {}
    names = ["array_check_qel", "array_check_klayout", "dirty_check_qel", "dirty_check_klayout"]
    names += [] if args.skip_flat else ["array_check_flat"]
    names += ["array_flatten_qel", "array_flatten_klayout"]
    for name in names:
        r = measure(name, args)
        if r is None:
            continue
        results[name] = r
        print(f"  {name:22} {r['seconds']:9.3f} s   {r['found']:>9} found")
    with tempfile.TemporaryDirectory() as tmp:
        args.gds = os.path.join(tmp, "wide.gds")
        print(f"reading a GDSII file of one cell placed {placed} times in a top cell (each cell stored once):")
        if measure("wide_write", args) is not None:
            for name in ("wide_read_qel", "wide_read_klayout"):
                r = measure(name, args)
                if r is None:
                    continue
                results[name] = r
                print(f"  {name:22} {r['seconds']:9.3f} s   {r['found']:>9} cells   {r['rss'] / 1e6:7.1f} MB "
                      f"({r['rss'] / placed:5.1f} B per instance)")
    ratio_line("check_design / KLayout deep", results.get("array_check_qel"), results.get("array_check_klayout"))
    ratio_line("check_design / KLayout deep (dirty)", results.get("dirty_check_qel"),
               results.get("dirty_check_klayout"))
    ratio_line("check_design / run_drc(flatten)", results.get("array_check_qel"), results.get("array_check_flat"))
    ratio_line("flatten / KLayout flatten", results.get("array_flatten_qel"), results.get("array_flatten_klayout"))
    ratio_line("reading / KLayout reading", results.get("wide_read_qel"), results.get("wide_read_klayout"))

    if sram_path():
        print(f"sram_lib2.gds, every top cell (width {SRAM_WIDTH}, spacing {SRAM_SPACE} per layer):")
        sram = {}
        for name in ("sram_check_qel", "sram_check_klayout"):
            r = measure(name, args)
            if r is None:
                continue
            sram[name] = r
            print(f"  {name:22} {r['seconds']:9.3f} s   {r['found']:>9} found")
        ratio_line("check_design / KLayout deep", sram.get("sram_check_qel"), sram.get("sram_check_klayout"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
