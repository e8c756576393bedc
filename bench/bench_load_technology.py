"""Loading the public technology files: load_technology (constraint groups,
controls, layer map, units) against load_tech_file (the classic sections) on
the same file, in one run. The budget for load_technology is 50 ms a file.

    .venv/bin/python bench/bench_load_technology.py [--repeat N] [--shared DIR]

Prints, per file, the median of N loads of each (ms) and their ratio (below 1
means load_technology is faster). load_tech_file cannot load gt3.tf (its
grid is half a nanometre), so that row has no ratio.
"""
from __future__ import annotations

import argparse
import os
import statistics
import sys
import time
import warnings
from pathlib import Path
from typing import Any, Callable

from qel_zun import load_tech_file, load_technology

HERE = Path(__file__).resolve().parent
BUDGET_MS = 50.0


def median_ms(load: Callable[[], Any], repeat: int) -> float | None:
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        try:
            load()
        except OSError:
            return None
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=21)
    parser.add_argument("--shared", default=os.environ.get("QEL_SHARED") or str(HERE.parent / ".." / "shared"))
    args = parser.parse_args()
    data = Path(args.shared) / "testdata"
    techfiles = data / "techfiles"
    if not techfiles.is_dir():
        print(f"bench_load_technology: no shared test data at {data} (give --shared DIR or set QEL_SHARED)")
        return 2
    options: dict[str, dict[str, Any]] = {
        "scn4m_subm.tf": {"user_unit_um": 0.2},
        "freepdk45.tf": {"layer_map": data / "real" / "freepdk45" / "layers.map"},
    }
    warnings.simplefilter("ignore")  # each load of a file with skipped constraints warns
    print(f"{'file':20} {'KiB':>5} {'load_technology':>16} {'load_tech_file':>15} {'ratio':>6}")
    worst = 0.0
    for path in sorted(techfiles.glob("*.tf")):
        kwargs = options.get(path.name, {})
        ours = median_ms(lambda: load_technology(path, **kwargs), args.repeat)
        classic = median_ms(lambda: load_tech_file(str(path)), args.repeat)
        if ours is None:
            print(f"{path.name:20} load_technology failed")
            return 1
        worst = max(worst, ours)
        classic_text = f"{classic:13.2f} ms" if classic is not None else f"{'(fails)':>16}"
        ratio = f"{ours / classic:6.2f}" if classic else f"{'-':>6}"
        print(f"{path.name:20} {path.stat().st_size / 1024:5.0f} {ours:13.2f} ms {classic_text} {ratio}")
    print(f"slowest load_technology: {worst:.2f} ms (budget {BUDGET_MS:.0f} ms): {'ok' if worst < BUDGET_MS else 'OVER'}")
    return 0 if worst < BUDGET_MS else 1


if __name__ == "__main__":
    sys.exit(main())
