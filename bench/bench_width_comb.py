"""Width check of one comb polygon: qel_zun's check_min_width_morphological
against KLayout's Region.width_check on the same integer polygon, in one run.

Input: n thin teeth 10 DBU apart and 1000 tall on a base 5000 deep (an
interdigitated capacitor, a fill pattern), rule 100: every tooth is narrow,
the base is not. Printed: seconds per system, KLayout's time over
qel_zun's (above 1: qel_zun is faster), and the growth of qel_zun's time
per tooth from one size to the next (about 1 when linear).

    python bench/bench_width_comb.py                  # 1e3 .. 1e5 teeth
    python bench/bench_width_comb.py --sizes 1000 10000
"""
from __future__ import annotations

import argparse
import time


def comb(n: int):
    return [(k * 10, (k % 2) * 1000) for k in range(2 * n)] + [(20 * n, -5000), (0, -5000)]


def time_qel(pts, rule: int) -> tuple[float, int]:
    import qel_zun._core as q

    vs = [q.Vertex(x, y) for x, y in pts]
    t = time.perf_counter()
    _, found = q.check_min_width_morphological(vs, rule)
    return time.perf_counter() - t, len(found)


def time_klayout(pts, rule: int) -> tuple[float, int]:
    import klayout.db as kdb

    r = kdb.Region(kdb.Polygon([kdb.Point(x, y) for x, y in pts]))
    t = time.perf_counter()
    pairs = r.width_check(rule)
    return time.perf_counter() - t, pairs.count()


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--sizes", type=int, nargs="+", default=[1000, 10_000, 100_000])
    ap.add_argument("--rule", type=int, default=100)
    args = ap.parse_args()
    print(f"{'teeth':>8} {'qel_zun s':>10} {'pieces':>7} {'klayout s':>10} {'pairs':>7} {'ratio':>7} {'growth':>7}")
    last = None
    for n in args.sizes:
        pts = comb(n)
        tq, pieces = time_qel(pts, args.rule)
        tk, pairs = time_klayout(pts, args.rule)
        growth = f"{(tq / n) / (last[1] / last[0]):7.2f}" if last else f"{'':>7}"
        print(f"{n:>8} {tq:>10.3f} {pieces:>7} {tk:>10.3f} {pairs:>7} {tk / tq:>7.2f} {growth}")
        last = (n, tq)


if __name__ == "__main__":
    main()
