"""Full-chip DRC: one width and one same-layer spacing rule (100 DBU each) on
random off-grid rectangles (50-500 DBU sides, about a quarter of the area
covered), at 1e5, 1e6 and 1e7 rectangles. Every size is built here from a
seeded generator and written once to a temporary GDSII file; each run below
reads that file in a fresh interpreter, so that its peak memory belongs to it
alone:

  run_drc            qel_zun._core.run_drc, one core
  check_design 1t    qel_zun.check_design(cell, threads=1), tiles on one thread
  check_design 2t    qel_zun.check_design(cell, threads=2)
  KLayout flat       Region.width_check + Region.space_check
  KLayout tiled 2t   the same checks through a TilingProcessor with threads = 2
                     (tiles of TILE_UM, a border of the rule reach)

Printed per run: the check's time, its findings (KLayout counts edge pairs;
its tiled run reports border pairs more than once, so its count can exceed
the flat one), the ratio to KLayout flat and to KLayout tiled, and the peak
memory of the process above its state before the file was read, per million
rectangles (the layout as each tool stores it plus what the check needs).

Usage: bench_full_chip.py [--sizes 100000,1000000,10000000] [--quick]
                          [--skip-klayout-flat-above N]
"""
from __future__ import annotations

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

RULE = 100
TILE_UM = 100.0
RUNS = ("run_drc", "check_design 1t", "check_design 2t", "KLayout flat", "KLayout tiled 2t")


def rectangles(n: int):
    """n rows (x0, y0, x1, y1): sides uniform in [50, 500], corners uniform
    over a square sized for a quarter coverage (the generator of bench_drc,
    vectorised so that 1e7 rectangles take seconds)."""
    import numpy as np
    rng = np.random.default_rng(n)
    side = int(math.sqrt(n * 275.0 * 275.0 / -math.log(0.75)))
    wh = rng.integers(50, 501, size=(n, 2), dtype=np.int64)
    xy = rng.integers(0, side + 1, size=(n, 2), dtype=np.int64)
    return np.concatenate([xy, xy + wh], axis=1)


def write_layout(n: int, path: str) -> None:
    from qel_zun import Cell, Design, Library, LayerId, Technology, add_rectangles, write_gds_file
    cell = Cell("top")
    add_rectangles(cell, LayerId(1), rectangles(n), check=False)
    lib = Library("bench")
    lib.add_cell(cell)
    write_gds_file(Design(Technology(), lib), path)


def resident_kib() -> int:
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024


def peak_resident_kib() -> int:
    """This process's high-water mark of resident memory (VmHWM): unlike
    ru_maxrss it does not carry over the peak of the process that started
    this one."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM in /proc/self/status")


def run_one(run: str, path: str) -> dict:
    """One run in this (fresh) process: read the file, check, report."""
    if run.startswith("KLayout"):
        import klayout.db as kdb
        before = resident_kib()
        layout = kdb.Layout()
        layout.read(path)
        top = layout.top_cell()
        region = kdb.Region(top.begin_shapes_rec(layout.layer(1, 0)))
        start = time.perf_counter()
        if run == "KLayout flat":
            found = region.width_check(RULE).count() + region.space_check(RULE).count()
        else:
            proc = kdb.TilingProcessor()
            proc.input("a", region)
            proc.dbu = layout.dbu
            proc.tile_size(TILE_UM, TILE_UM)
            reach = 2 * RULE * layout.dbu
            proc.tile_border(reach, reach)
            proc.threads = 2
            width, space = kdb.EdgePairs(), kdb.EdgePairs()
            proc.output("w", width)
            proc.output("s", space)
            proc.queue(f"_output(w, a.width_check({RULE})); _output(s, a.space_check({RULE}))")
            proc.execute("full-chip check")
            found = width.count() + space.count()
    else:
        from qel_zun import DrcRule, LayerId, Technology, check_design, read_gds_file, run_drc
        before = resident_kib()
        lib, _ = read_gds_file(path)
        cell = lib.get_cell_by_name("top")
        tech = Technology()
        tech.add_rule(DrcRule.min_width("W", LayerId(1), RULE))
        tech.add_rule(DrcRule.min_spacing_intra("S", LayerId(1), RULE))
        start = time.perf_counter()
        if run == "run_drc":
            found = len(run_drc(cell, tech))
        else:
            found = len(check_design(cell, tech, threads=int(run[-2]), progress=False))
    elapsed = time.perf_counter() - start
    return {"seconds": elapsed, "found": found, "peak_kib": peak_resident_kib() - before}


def measure(run: str, path: str) -> dict | None:
    proc = subprocess.run([sys.executable, __file__, "--one", run, path], capture_output=True, text=True)
    if proc.returncode != 0:
        err = proc.stderr.strip().splitlines()
        print(f"  {run}: not run ({err[-1] if err else 'failed'})")
        return None
    return json.loads(proc.stdout.strip().splitlines()[-1])


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sizes", default="100000,1000000,10000000")
    ap.add_argument("--quick", action="store_true", help="1e4 and 1e5 rectangles")
    ap.add_argument("--skip-klayout-flat-above", type=int, default=0,
                    help="leave KLayout's flat run out above this size (0: never)")
    ap.add_argument("--one", nargs=2, metavar=("RUN", "GDS"), help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.one:
        print(json.dumps(run_one(*args.one)))
        return
    sizes = [10_000, 100_000] if args.quick else [int(s) for s in args.sizes.split(",")]
    print(f"{'rects':>10} {'run':18} {'seconds':>9} {'findings':>10} {'/KL flat':>9} {'/KL tiled':>10} "
          f"{'MB per 1e6':>11}")
    for n in sizes:
        fd, path = tempfile.mkstemp(suffix=".gds")
        os.close(fd)
        try:
            write_layout(n, path)
            results = {}
            for run in RUNS:
                if run == "KLayout flat" and args.skip_klayout_flat_above and n > args.skip_klayout_flat_above:
                    continue
                results[run] = measure(run, path)
        finally:
            os.unlink(path)
        flat = (results.get("KLayout flat") or {}).get("seconds")
        tiled = (results.get("KLayout tiled 2t") or {}).get("seconds")
        for run, r in results.items():
            if r is None:
                continue
            vs_flat = f"{r['seconds'] / flat:9.2f}" if flat else f"{'-':>9}"
            vs_tiled = f"{r['seconds'] / tiled:10.2f}" if tiled else f"{'-':>10}"
            per_million = r["peak_kib"] / 1024 / (n / 1e6)
            print(f"{n:>10,} {run:18} {r['seconds']:9.2f} {r['found']:>10,} {vs_flat} {vs_tiled} {per_million:11.0f}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
