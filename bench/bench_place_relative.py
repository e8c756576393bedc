"""Cell.place_relative from Python in a loop building a row of N rectangles,
each placed to the right of the previous one with a DRC gap against a rail
of obstacles on another layer (the interaction cache built once). Prints the
time per call (thread CPU time) over the first and the last 1000 calls; run by
bench/placement_bench.sh after the engine benchmark, which compares the same
loop against the plain scans."""
import sys
import time

from qel_zun import Cell, DrcRule, Gap, LayerId, Shape, Technology, rebuild_interaction_cache


def main(n: int) -> None:
    a, b = LayerId(1), LayerId(2)
    tech = Technology()
    tech.add_rule(DrcRule.min_spacing_inter("S", a, b, 20))
    cell = Cell("row", tech)
    for i in range(n):
        cell.add_shape(b, Shape.rect(i * 50, -100, i * 50 + 20, -45), check=False)
    first = Shape.rect(0, 0, 20, 60)
    cell.add_shape(a, first, check=False)
    rebuild_interaction_cache(cell, tech)
    gap = Gap.from_drc(10)
    times = []
    anchor = first
    for _ in range(n - 1):
        t0 = time.thread_time()
        anchor = cell.place_relative(anchor, a, a, (20, 60), "right", "start", gap=gap)
        times.append(time.thread_time() - t0)
    k = min(1000, len(times) // 2)
    print(f"\n   Cell.place_relative from Python, a row of {n}: first {k} {sum(times[:k]) / k * 1e6:.2f} us, "
          f"last {k} {sum(times[-k:]) / k * 1e6:.2f} us per call")


if __name__ == "__main__":
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 10000)
