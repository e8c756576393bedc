"""What the layout and GDSII benchmarks share: the workload grid, the size
arguments and running one measurement in a fresh interpreter (so that its
memory figure belongs to that workload alone)."""
from __future__ import annotations

import argparse
import json
import subprocess
import sys


def grid(i: int, cols: int = 1000) -> tuple[int, int]:
    """Lower-left corner of the i-th rectangle of a 20 DBU pitch grid."""
    return (i % cols) * 20, (i // cols) * 20


def size_parser(description: str) -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rects", type=int, default=1_000_000)
    p.add_argument("--rows", type=int, default=1000)
    p.add_argument("--cols", type=int, default=1000)
    return p


def run_child(script: str, one: list[str], workload: str, system: str, args) -> dict | None:
    """Runs `script --one ONE...` with the same sizes; returns the JSON line it
    prints last, or None (with a line saying why) when it fails."""
    cmd = [sys.executable, script, "--one", *one,
           "--rects", str(args.rects), "--rows", str(args.rows), "--cols", str(args.cols)]
    proc = subprocess.run(cmd, capture_output=True, text=True)
    if proc.returncode != 0:
        err = proc.stderr.strip().splitlines()
        print(f"  {system:8} {workload}: not run ({err[-1] if err else 'failed'})")
        return None
    return json.loads(proc.stdout.strip().splitlines()[-1])
