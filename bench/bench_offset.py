"""Offsets of large spiky polygons: qel_zun's Shape.offset against gdstk.offset
(miter join) and KLayout's Region.sized on the same integer polygon, in one run.

Inputs:
* star: n vertices at random radii 1000-10000 (x10 DBU) around the origin,
  every spike a long slanted pair of edges (each scanline crosses most of
  them);
* comb: n/2 thin teeth 10 DBU apart and 1000 tall on a base (an
  interdigitated capacitor, a fill pattern).

Each polygon is grown by 1 DBU and shrunk by 1 DBU; the time is the best of
--repeat runs. Printed: seconds per system, each peer's time over
qel_zun's (above 1: qel_zun is faster), and the growth of qel_zun's time per vertex from one size to the
next (about 1 when linear, the size ratio when quadratic).

    python bench/bench_offset.py                      # 1e3 .. 1.28e5 vertices
    python bench/bench_offset.py --sizes 4000 16000 --shapes comb
"""
from __future__ import annotations

import argparse
import math
import random
import time


def star(n: int):
    rnd = random.Random(n)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = 1000 + rnd.random() * 9000
        pts.append((int(r * math.cos(a)) * 10, int(r * math.sin(a)) * 10))
    return pts


def comb(n: int):
    teeth = max(n // 2, 1)
    return [(k * 10, (k % 2) * 1000) for k in range(2 * teeth)] + [(20 * teeth, -5000), (0, -5000)]


SHAPES = {"star": star, "comb": comb}


def best(fn, repeat: int) -> float:
    out = math.inf
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        out = min(out, time.perf_counter() - t)
    return out


def time_qel(pts, d, repeat):
    import qel_zun as q

    s = q.Shape.polygon([q.Vertex(x, y) for x, y in pts])
    return best(lambda: s.offset(d), repeat)


def time_gdstk(pts, d, repeat):
    import gdstk

    p = gdstk.Polygon(pts)
    return best(lambda: gdstk.offset([p], d, join="miter", tolerance=2, precision=1e-3), repeat)


def time_klayout(pts, d, repeat):
    import klayout.db as kdb

    r = kdb.Region(kdb.Polygon([kdb.Point(x, y) for x, y in pts]))
    return best(lambda: r.sized(d), repeat)


PEERS = {"gdstk": time_gdstk, "klayout": time_klayout}


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sizes", type=int, nargs="+", default=[1000, 4000, 16000, 64000, 128000])
    ap.add_argument("--shapes", nargs="+", default=list(SHAPES), choices=list(SHAPES))
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--peers", nargs="*", default=list(PEERS), choices=list(PEERS))
    args = ap.parse_args()
    head = f"{'shape':6} {'d':>3} {'vertices':>9} {'qel_zun s':>10}"
    for p in args.peers:
        head += f" {p + ' s':>10} {'x ' + p:>10}"
    print(head + f" {'growth':>7}")
    for shape in args.shapes:
        for d in (1, -1):
            prev = None
            for n in args.sizes:
                pts = SHAPES[shape](n)
                ours = time_qel(pts, d, args.repeat)
                line = f"{shape:6} {d:>3} {len(pts):>9} {ours:>10.3f}"
                for p in args.peers:
                    theirs = PEERS[p](pts, d, args.repeat)
                    line += f" {theirs:>10.3f} {theirs / ours:>10.2f}"
                growth = ""
                if prev is not None:
                    growth = f"{(ours / len(pts)) / (prev[1] / prev[0]):>7.2f}"
                prev = (len(pts), ours)
                print(line + f" {growth:>7}", flush=True)


if __name__ == "__main__":
    main()
