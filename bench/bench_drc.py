"""DRC speed against KLayout on the same random layout. Ratios are ours
divided by the peer's time (below 1: qel_zun is faster).

1. run_drc with a width and a same-layer spacing rule on random off-grid
   rectangles (50-500 DBU sides, about a quarter of the area covered), against
   KLayout's flat Region.width_check + Region.space_check on the raw input.
2. Cell.add_shape with the automatic check into a cell already holding n such
   rectangles: time per insertion (after the first, which runs the full
   driver twice to seed the check), against the plain procedure it replaces
   (run_drc before and after every insertion). The same shapes are also added
   to a twin cell without the check, so that the check's own share shows
   apart from the insertion itself (which keeps the layer's keep-out boundary
   compacted).

The layout reaches both tools through one GDSII file written by KLayout.

With --reading foundry the rules are those of a technology loaded by
load_technology (the foundry reading: merged material, facing-edge gaps);
run_drc then also runs the classic reading of the same rules on the same
cell and prints foundry / classic; the insertion benchmark then also runs
the automatic check under the foundry reading (its local recheck) against
the plain before/after procedure of that reading. --peak-memory adds, for
each size, the peak resident memory of one run_drc of each reading, each in
a process of its own (the layout loaded, then the run).

Usage: bench_drc.py [--sizes 100000,1000000] [--insert-sizes 10000,100000]
                    [--insertions 300] [--reading classic|foundry] [--repeat 3] [--quick]
                    [--peak-memory]
"""
from __future__ import annotations

import argparse
import gc
import math
import random
import statistics
import time
import warnings

import os
import resource
import subprocess
import sys
import tempfile

from qel_zun._core import Cell, DrcRule, LayerId, Shape, Technology, read_gds_file, run_drc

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


FOUNDRY_TF = """layerDefinitions(
 techLayers(
  ( metal1 1 M1 )
 )
)
constraintGroups(
 ( "foundry" nil
  spacings(
   ( minWidth "metal1" {w} )
   ( minSpacing "metal1" {s} )
  )
 )
)
"""


def foundry_tech() -> Technology:
    """The same two rules, loaded by load_technology (the foundry reading)."""
    from qel_zun import load_technology
    fd, path = tempfile.mkstemp(suffix=".tf")
    try:
        with os.fdopen(fd, "w") as f:
            f.write(FOUNDRY_TF.format(w=WIDTH / 1000, s=SPACE / 1000))
        return load_technology(path)
    finally:
        os.unlink(path)


def tech(width: bool = True, space: bool = True) -> Technology:
    t = Technology()
    if width:
        t.add_rule(DrcRule.min_width("M1.W", L1, WIDTH))
    if space:
        t.add_rule(DrcRule.min_spacing_intra("M1.S", L1, SPACE))
    return t


def load_cell(rects) -> Cell:
    """The rectangles as cell "top" on layer 1, read back from a GDSII file
    (our reader leaves the keep-out compaction for when it is needed)."""
    import klayout.db as kdb
    layout = kdb.Layout()
    layout.dbu = 0.001
    top = layout.create_cell("top")
    li = layout.layer(1, 0)
    shapes = top.shapes(li)
    for x0, y0, x1, y1 in rects:
        shapes.insert(kdb.Box(x0, y0, x1, y1))
    fd, path = tempfile.mkstemp(suffix=".gds")
    os.close(fd)
    try:
        layout.write(path)
        lib, _ = read_gds_file(path)
    finally:
        os.unlink(path)
    return lib.get_cell_by_name("top")


def ours_run_drc(rects, t: Technology | None = None, cell: Cell | None = None,
                 cpu: list[float] | None = None) -> tuple[float, int]:
    """Wall time and violation count; `cpu` receives the CPU time."""
    cell = load_cell(rects) if cell is None else cell
    t = tech() if t is None else t
    gc.collect()
    start, start_cpu = time.perf_counter(), time.process_time()
    result = run_drc(cell, t)
    elapsed = time.perf_counter() - start
    if cpu is not None:
        cpu[:] = [time.process_time() - start_cpu]
    return elapsed, len(result)


def klayout_checks(rects, split: list[float] | None = None,
                   cpu: list[float] | None = None) -> tuple[float, int] | None:
    """KLayout's flat width + space check; `split` receives the two times,
    `cpu` the CPU time of both."""
    try:
        import klayout.db as kdb
    except ImportError:
        return None
    region = kdb.Region()
    for x0, y0, x1, y1 in rects:
        region.insert(kdb.Box(x0, y0, x1, y1))
    gc.collect()
    start, start_cpu = time.perf_counter(), time.process_time()
    width = region.width_check(WIDTH)
    middle = time.perf_counter()
    space = region.space_check(SPACE)
    end = time.perf_counter()
    if cpu is not None:
        cpu[:] = [time.process_time() - start_cpu]
    if split is not None:
        split[:] = [middle - start, end - middle]
    return end - start, width.count() + space.count()


def bench_run_drc(n: int, reading: str = "classic", repeat: int = 1) -> None:
    rects = random_rects(n, seed=n)
    if reading == "foundry":
        # The two readings in turn, the best of `repeat` runs each, so that
        # a busy machine weighs on both alike.
        # run_drc is one thread, so its CPU time is also shown: on a shared
        # machine it is the steadier of the two.
        cell = load_cell(rects)
        classic_tech, ftech = tech(), foundry_tech()
        classic = ours = classic_cpu = ours_cpu = math.inf
        for _ in range(repeat):
            cpu = time.process_time()
            c, classic_found = ours_run_drc(rects, classic_tech, cell)
            classic_cpu = min(classic_cpu, time.process_time() - cpu)
            cpu = time.process_time()
            f, found = ours_run_drc(rects, ftech, cell)
            ours_cpu = min(ours_cpu, time.process_time() - cpu)
            classic, ours = min(classic, c), min(ours, f)
        line = (f"run_drc   {n:>9,} rects: foundry reading {ours:8.2f} s ({found:,} violations), classic "
                f"{classic:8.2f} s ({classic_found:,})   foundry/classic {ours / classic:5.2f} "
                f"(CPU {ours_cpu / classic_cpu:5.2f}; best of {repeat})")
    else:
        cell = load_cell(rects)
        cpu: list[float] = []
        ours, found = ours_run_drc(rects, tech(), cell, cpu)
        width, _ = ours_run_drc(rects, tech(space=False), cell)
        space, _ = ours_run_drc(rects, tech(width=False), cell)
        line = (f"run_drc   {n:>9,} rects: qel_zun {ours:8.2f} s (cpu {cpu[0]:.2f} s; {found:,} violations; width "
                f"alone {width:.2f} s, spacing alone {space:.2f} s)")
    split: list[float] = []
    peer_cpu: list[float] = []
    peer = klayout_checks(rects, split, peer_cpu)
    if peer is None:
        print(line + "   KLayout not installed")
        return
    kt, kcount = peer
    ratio = f"ratio {ours / kt:5.2f}"
    if reading != "foundry":
        ratio += f" (cpu {cpu[0] / peer_cpu[0]:5.2f})"
    print(line + f"   KLayout width+space {kt:8.2f} s (cpu {peer_cpu[0]:.2f} s; {kcount:,} edge pairs; width "
          f"{split[0]:.2f} s, space {split[1]:.2f} s)   {ratio}")


def peak_rss_mb() -> float:
    """This process's peak resident memory. Linux's VmHWM where there is one:
    ru_maxrss keeps the peak of the process that started this one."""
    try:
        with open("/proc/self/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def peak_memory_child(n: int, reading: str) -> None:
    """In a process of its own: the peak resident memory (MB) after loading
    the layout and after one run_drc of the reading."""
    cell = load_cell(random_rects(n, seed=n))
    t = foundry_tech() if reading == "foundry" else tech()
    gc.collect()
    loaded = peak_rss_mb()
    run_drc(cell, t)
    print(loaded, peak_rss_mb())


def bench_peak_memory(n: int) -> None:
    peaks = {}
    for reading in ("classic", "foundry"):
        out = subprocess.run([sys.executable, __file__, "--peak-memory-child", f"{n}:{reading}"],
                             check=True, capture_output=True, text=True).stdout.split()
        peaks[reading] = (float(out[0]), float(out[1]))
    (cl, cp), (fl, fp) = peaks["classic"], peaks["foundry"]
    print(f"peak RSS  {n:>9,} rects: foundry reading {fp:7.0f} MB, classic {cp:7.0f} MB   foundry/classic "
          f"{fp / cp:5.2f} (layout loaded: {fl:.0f} MB, {cl:.0f} MB; above it {(fp - fl) / max(cp - cl, 1):5.2f})")


def bench_add_shape(n: int, insertions: int, reading: str = "classic") -> None:
    rects = random_rects(n + insertions, seed=7 * n + 1)
    base, extra = rects[:n], rects[n:]
    checked = load_cell(base)
    t = foundry_tech() if reading == "foundry" else tech()
    checked.attach_tech(t)
    plain = load_cell(base)
    # Both cells pay their one-off keep-out compaction before timing starts.
    checked.add_shape(L1, Shape.rect(*extra[0]), check=False)
    plain.add_shape(L1, Shape.rect(*extra[0]), check=False)
    with_check, without = [], []
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        for r in extra[1:]:
            start = time.perf_counter()
            checked.add_shape(L1, Shape.rect(*r), check=True)
            with_check.append(time.perf_counter() - start)
            start = time.perf_counter()
            plain.add_shape(L1, Shape.rect(*r), check=False)
            without.append(time.perf_counter() - start)
        warned = len(caught)
    first = with_check[0]
    rest = with_check[1:]
    share = [a - b for a, b in zip(rest, without[1:])]
    start = time.perf_counter()
    run_drc(checked, t)
    run_drc(checked, t)
    plain_ms = (time.perf_counter() - start) * 1e3
    mean_ms = statistics.mean(rest) * 1e3
    share_ms = statistics.mean(share) * 1e3
    label = " (foundry reading)" if reading == "foundry" else ""
    print(f"add_shape{label} into {n:>7,} shapes: first {first * 1e3:8.1f} ms (seeds the check), then per insertion "
          f"mean {mean_ms:7.3f} ms (median {statistics.median(rest) * 1e3:7.3f}, max {max(rest) * 1e3:7.3f}); "
          f"without the check {statistics.mean(without[1:]) * 1e3:7.3f} ms, so the check's share is "
          f"{share_ms:6.3f} ms; {warned} warnings in {len(rest) + 1} insertions.   plain before/after "
          f"{plain_ms:8.1f} ms   ratio {share_ms / plain_ms:.5f}")


def main() -> None:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--sizes", default="100000,1000000")
    p.add_argument("--insert-sizes", default="10000,100000")
    p.add_argument("--insertions", type=int, default=300)
    p.add_argument("--reading", choices=("classic", "foundry"), default="classic")
    p.add_argument("--repeat", type=int, default=3, help="with --reading foundry: best of this many runs of each")
    p.add_argument("--quick", action="store_true", help="sizes 10000 only")
    p.add_argument("--peak-memory", action="store_true",
                   help="also the peak resident memory of each reading, each in a process of its own")
    p.add_argument("--peak-memory-child", help=argparse.SUPPRESS)
    a = p.parse_args()
    if a.peak_memory_child:
        n, reading = a.peak_memory_child.split(":")
        peak_memory_child(int(n), reading)
        return
    sizes = [10_000] if a.quick else [int(s) for s in a.sizes.split(",") if s]
    insert_sizes = [10_000] if a.quick else [int(s) for s in a.insert_sizes.split(",") if s]
    for n in sizes:
        bench_run_drc(n, a.reading, max(1, a.repeat))
        if a.peak_memory:
            bench_peak_memory(n)
    for n in insert_sizes:
        bench_add_shape(n, a.insertions)
        if a.reading == "foundry":
            bench_add_shape(n, a.insertions, "foundry")


if __name__ == "__main__":
    main()
