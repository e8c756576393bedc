"""check_design on all cores against run_drc on one, on the same random
layout (bench_drc's: off-grid rectangles with 50-500 DBU sides, a quarter of
the area covered, a width and a same-layer spacing rule). Prints the time of
run_drc, of check_design with 1 and with 2 threads, and the ratios
(check_design / run_drc; below 1: the tiled check is faster). The findings are
compared too (as sorted lists, exactly).

With --cluster, also check_design on a Dask LocalCluster of 2 worker
processes (one thread each, started before the timing) and its ratio to the
2-thread run: the cost of sending the tiles as byte records to other
processes and merging their answers.

Usage: bench_tiles.py [--sizes 100000,1000000] [--quick] [--cluster]
"""
from __future__ import annotations

import argparse
import gc
import time

import numpy as np

from bench_drc import random_rects, tech
from qel_zun import Cell, LayerId, add_rectangles, check_design, drc_to_json, run_drc


def timed(f):
    gc.collect()
    t = time.perf_counter()
    r = f()
    return time.perf_counter() - t, r


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--cluster", action="store_true")
    args = ap.parse_args()
    sizes = [100000] if args.quick else [int(s) for s in args.sizes.split(",")]
    if args.cluster:
        import distributed

        local = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
        client = distributed.Client(local)
    try:
        run(sizes, client if args.cluster else None)
    finally:
        if args.cluster:
            client.close()
            local.close()


def run(sizes: list[int], client) -> None:
    rules = tech()
    print(f"{'shapes':>8} {'run_drc s':>10} {'1 thread s':>11} {'2 threads s':>12} {'1t/run_drc':>11} "
          f"{'2t/run_drc':>11} {'findings':>9}" + (f" {'dask 2w s':>10} {'dask/2t':>8}" if client else ""))
    for n in sizes:
        cell = Cell("top")
        add_rectangles(cell, LayerId(1), np.array(random_rects(n, 7), dtype=np.int64), check=False)
        t_run, flat = timed(lambda: run_drc(cell, rules))
        t_one, one = timed(lambda: check_design(cell, rules, threads=1, progress=False))
        t_two, two = timed(lambda: check_design(cell, rules, threads=2, progress=False))
        assert len(one) == len(two) == len(flat)
        assert drc_to_json(one) == drc_to_json(two)
        line = (f"{n:>8} {t_run:>10.2f} {t_one:>11.2f} {t_two:>12.2f} {t_one / t_run:>11.2f} {t_two / t_run:>11.2f} "
                f"{len(flat):>9}")
        if client is not None:
            t_dask, remote = timed(lambda: check_design(cell, rules, executor=client, progress=False))
            assert drc_to_json(remote) == drc_to_json(two)
            line += f" {t_dask:>10.2f} {t_dask / t_two:>8.2f}"
        print(line, flush=True)


if __name__ == "__main__":
    main()
