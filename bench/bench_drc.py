"""DRC speed against KLayout on the same random layout.

1. run_drc with a width and a same-layer spacing rule on random off-grid
   rectangles (50-500 DBU sides, about a quarter of the area covered), against
   KLayout's flat Region.width_check + Region.space_check on the raw input.
2. Cell.add_shape with the automatic check into a cell already holding n such
   rectangles: time per insertion (after the first, which runs the full
   driver twice to seed the check), against the plain procedure it replaces
   (run_drc before and after every insertion).

Usage: bench_drc.py [--sizes 100000,1000000] [--insert-sizes 10000,100000]
                    [--insertions 300] [--quick]
"""
from __future__ import annotations

import argparse
import gc
import math
import random
import statistics
import time
import warnings

from qel_zun._core import Cell, DrcRule, LayerId, Shape, Technology, run_drc

WIDTH = 100
SPACE = 100
L1 = LayerId(1)


def random_rects(n: int, seed: int) -> list[tuple[int, int, int, int]]:
    """n rectangles with sides uniform in [50, 500] placed uniformly at random
    over a square sized so that about a quarter of it is covered."""
    rng = random.Random(seed)
    mean_area = 275.0 * 275.0
    side = int(math.sqrt(n * mean_area / -math.log(0.75)))
    out = []
    for _ in range(n):
        w, h = rng.randint(50, 500), rng.randint(50, 500)
        x, y = rng.randint(0, side), rng.randint(0, side)
        out.append((x, y, x + w, y + h))
    return out


def tech() -> Technology:
    t = Technology()
    t.add_rule(DrcRule.min_width("M1.W", L1, WIDTH))
    t.add_rule(DrcRule.min_spacing_intra("M1.S", L1, SPACE))
    return t


def ours_run_drc(rects) -> tuple[float, int]:
    cell = Cell("top")
    for r in rects:
        cell.add_shape(L1, Shape.rect(*r), check=False)
    t = tech()
    gc.collect()
    start = time.perf_counter()
    result = run_drc(cell, t)
    elapsed = time.perf_counter() - start
    return elapsed, len(result)


def klayout_checks(rects) -> tuple[float, int] | None:
    try:
        import klayout.db as kdb
    except ImportError:
        return None
    region = kdb.Region()
    for x0, y0, x1, y1 in rects:
        region.insert(kdb.Box(x0, y0, x1, y1))
    gc.collect()
    start = time.perf_counter()
    width = region.width_check(WIDTH)
    space = region.space_check(SPACE)
    elapsed = time.perf_counter() - start
    return elapsed, width.count() + space.count()


def bench_run_drc(n: int) -> None:
    rects = random_rects(n, seed=n)
    ours, found = ours_run_drc(rects)
    line = f"run_drc   {n:>9,} rects: qel_zun {ours:8.2f} s ({found:,} violations)"
    peer = klayout_checks(rects)
    if peer is None:
        print(line + "   KLayout not installed")
        return
    kt, kcount = peer
    print(line + f"   KLayout width+space {kt:8.2f} s ({kcount:,} edge pairs)   ratio {kt / ours:5.2f}x")


def bench_add_shape(n: int, insertions: int) -> None:
    rects = random_rects(n + insertions, seed=7 * n + 1)
    base, extra = rects[:n], rects[n:]
    cell = Cell("top", tech())
    for r in base:
        cell.add_shape(L1, Shape.rect(*r), check=False)
    times = []
    warned = 0
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        for r in extra:
            start = time.perf_counter()
            cell.add_shape(L1, Shape.rect(*r))
            times.append(time.perf_counter() - start)
        warned = len(caught)
    first, rest = times[0], times[1:]
    # The plain procedure: two full driver runs per insertion (timed on a few).
    t = tech()
    plain = []
    for _ in range(3):
        start = time.perf_counter()
        run_drc(cell, t)
        run_drc(cell, t)
        plain.append(time.perf_counter() - start)
    plain_ms = statistics.median(plain) * 1e3
    mean_ms = statistics.mean(rest) * 1e3
    print(f"add_shape into {n:>7,} shapes: first {first * 1e3:8.1f} ms, then mean {mean_ms:6.3f} ms, "
          f"median {statistics.median(rest) * 1e3:6.3f} ms, max {max(rest) * 1e3:7.3f} ms per insertion "
          f"({warned} warnings in {len(times)} insertions)   plain before/after {plain_ms:8.1f} ms   "
          f"ratio {plain_ms / mean_ms:7.0f}x")


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--sizes", default="100000,1000000")
    p.add_argument("--insert-sizes", default="10000,100000")
    p.add_argument("--insertions", type=int, default=300)
    p.add_argument("--quick", action="store_true", help="sizes 10000 only")
    a = p.parse_args()
    sizes = [10_000] if a.quick else [int(s) for s in a.sizes.split(",") if s]
    insert_sizes = [10_000] if a.quick else [int(s) for s in a.insert_sizes.split(",") if s]
    for n in sizes:
        bench_run_drc(n)
    for n in insert_sizes:
        bench_add_shape(n, a.insertions)


if __name__ == "__main__":
    main()
