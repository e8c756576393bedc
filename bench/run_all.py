"""Runs every benchmark in bench/ one after another (`make bench`).

Each benchmark times qel_zun and a peer (the plain reference algorithm,
Clipper, gdstk or KLayout) on the same input in one run and prints the
ratios. Pass --quick for reduced sizes.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main() -> int:
    quick = "--quick" in sys.argv[1:]
    runs = [
        ["sh", os.path.join(HERE, "boundary_bench.sh")] + (["--quick"] if quick else []),
        ["sh", os.path.join(HERE, "grouping_bench.sh")] + (["--quick"] if quick else []),
        ["sh", os.path.join(HERE, "legalize_bench.sh")] + (["--quick"] if quick else []),
        ["sh", os.path.join(HERE, "placement_bench.sh")] + (["--quick"] if quick else []),
        [sys.executable, os.path.join(HERE, "bench_layout.py")]
        + (["--rects", "100000", "--rows", "100", "--cols", "100"] if quick else []),
    ]
    runs.append([sys.executable, os.path.join(HERE, "bench_drc.py")] + (["--quick"] if quick else []))
    runs.append([sys.executable, os.path.join(HERE, "bench_dense_drc.py")] + (["--quick"] if quick else []))
    runs.append([sys.executable, os.path.join(HERE, "bench_hierarchy.py")]
                + (["--rows", "100", "--cols", "100"] if quick else []))
    runs.append(["sh", os.path.join(HERE, "insertion_check_bench.sh")] + (["--quick"] if quick else []))
    if shutil.which("xvfb-run"):
        runs.append(["sh", os.path.join(HERE, "viewer_frames.sh")] + (["--quick"] if quick else []))
    gds = os.path.join(HERE, "bench_gds.py")
    if os.path.exists(gds):
        runs.append([sys.executable, gds] + (["--quick"] if quick else []))
    runs.append([sys.executable, os.path.join(HERE, "bench_gds_read.py")] + (["--rects", "100000"] if quick else []))
    runs.append([sys.executable, os.path.join(HERE, "bench_pictures.py")] + (["--quick"] if quick else []))
    runs.append([sys.executable, os.path.join(HERE, "bench_regions.py")]
                + (["--sizes", "10000", "100000"] if quick else []))
    # full-chip checking: 1e5..1e7 rectangles, threads, KLayout flat and tiled, memory
    runs.append([sys.executable, os.path.join(HERE, "bench_full_chip.py")] + (["--quick"] if quick else []))
    # offsets of large spiky polygons
    runs.append([sys.executable, os.path.join(HERE, "bench_offset.py")]
                + (["--sizes", "1000", "4000", "16000"] if quick else []))
    runs.append([sys.executable, os.path.join(HERE, "bench_width_comb.py")]
                + (["--sizes", "1000", "10000"] if quick else []))
    # real process data: technology-file loading
    runs.append([sys.executable, os.path.join(HERE, "bench_load_technology.py")])
    failed = 0
    for cmd in runs:
        print(f"\n=== {' '.join(os.path.basename(c) if i < 2 else c for i, c in enumerate(cmd))}", flush=True)
        failed += subprocess.call(cmd) != 0
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
