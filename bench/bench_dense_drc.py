"""run_drc on densely overlapping shapes: how the time grows with n.

Two hostile inputs that the quarter-coverage benchmark (bench_drc.py) does
not reach:
  dense     n rectangles of 150-2000 DBU sides in one 20000 DBU square, so
            every point is covered many times over and the layer is one
            connected cluster;
  identical n copies of one 1000 DBU square.
Each line prints our time, the growth against the previous size (time ratio
over size ratio; n log n growth shows a factor near the size ratio, quadratic
growth its square) and KLayout's flat width + space check on the same shapes
(Region.width_check + Region.space_check) with the ratio ours / KLayout, for
sizes up to --peer-max (KLayout's checks on the raw overlapping boxes take
minutes from about 3,000 identical squares or 10,000 dense rectangles on).

Usage: bench_dense_drc.py [--dense 1000,3000,10000,30000,100000] [--identical 1000,3000,9000]
                          [--peer-max 1000] [--quick]
"""
from __future__ import annotations

import argparse
import gc
import random
import time

from bench_drc import klayout_checks
from qel_zun._core import Cell, DrcRule, LayerId, Shape, Technology, run_drc

L1 = LayerId(1)
FIELD = 20000


def dense_rects(n: int) -> list[tuple[int, int, int, int]]:
    rng = random.Random(n)
    out = []
    for _ in range(n):
        w, h = rng.randint(150, 2000), rng.randint(150, 2000)
        x, y = rng.randint(0, FIELD - w), rng.randint(0, FIELD - h)
        out.append((x, y, x + w, y + h))
    return out


def identical_rects(n: int) -> list[tuple[int, int, int, int]]:
    return [(0, 0, 1000, 1000)] * n


def tech() -> Technology:
    t = Technology()
    t.add_rule(DrcRule.min_width("M1.W", L1, 100))
    t.add_rule(DrcRule.min_spacing_intra("M1.S", L1, 100))
    return t


def ours(rects) -> float:
    cell = Cell("top")
    for r in rects:
        cell.add_shape(L1, Shape.rect(*r), check=False)
    t = tech()
    gc.collect()
    start = time.perf_counter()
    run_drc(cell, t)
    return time.perf_counter() - start


def klayout(rects) -> float | None:
    """KLayout's flat width and space checks (bench_drc's, same 100 DBU rules)."""
    timed = klayout_checks(rects)
    return None if timed is None else timed[0]


def series(name: str, make, sizes: list[int], peer_max: int) -> None:
    previous = None
    for n in sizes:
        t = ours(make(n))
        growth = ""
        if previous is not None:
            pn, pt = previous
            growth = f"   x{t / pt:6.1f} for x{n / pn:.1f} shapes"
        peer = klayout(make(n)) if n <= peer_max else None
        if n > peer_max:
            tail = ""
        elif peer is None:
            tail = "   KLayout not installed"
        else:
            tail = f"   KLayout {peer:7.2f} s   ratio {t / peer:6.2f}"
        print(f"{name:9} {n:>8,}: qel_zun {t:7.2f} s{growth}{tail}", flush=True)
        previous = (n, t)


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--dense", default="1000,3000,10000,30000,100000")
    p.add_argument("--identical", default="1000,3000,9000")
    p.add_argument("--peer-max", type=int, default=1000)
    p.add_argument("--quick", action="store_true", help="the two smaller sizes of each")
    a = p.parse_args()
    dense = [int(s) for s in a.dense.split(",") if s]
    identical = [int(s) for s in a.identical.split(",") if s]
    if a.quick:
        dense, identical = dense[:2], identical[:2]
    series("dense", dense_rects, dense, a.peer_max)
    series("identical", identical_rects, identical, a.peer_max)


if __name__ == "__main__":
    main()
