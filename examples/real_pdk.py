"""Real process data: a FreePDK45 cell checked against FreePDK45's own
technology file.

freepdk45.tf keeps its rules in OA constraint groups and has no layer numbers
of its own; its stream layer map gives them. The cell (an SRAM bit cell from
OpenRAM) is drawn at 2000 DBU per µm, which read_gds_file reports, so the rules
are converted to that database unit. The script prints what the load read and
skipped, the technology, and the DRC report (per rule, and the first findings
in full; --full prints every finding).

    .venv/bin/python examples/real_pdk.py [--full] [--cell dff] [--shared DIR]

The data lives in the shared test data next to the repository (../shared, or
the QEL_SHARED environment variable, or --shared).
"""
from __future__ import annotations

import argparse
import collections
import os
import sys
import warnings
from pathlib import Path

from qel_zun import load_technology, read_gds_file, run_drc, technology_load_summary

HERE = Path(__file__).resolve().parent


def shared_dir(given: str | None) -> Path:
    if given:
        return Path(given)
    return Path(os.environ.get("QEL_SHARED") or HERE.parent / ".." / "shared")


def print_counts(title: str, counts: dict[str, int]) -> None:
    print(f"  {title}:")
    if not counts:
        print("    (nothing)")
    for kind, count in counts.items():
        print(f"    {count:>5}  {kind}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cell", default="cell_1rw", choices=["cell_1rw", "dff", "sense_amp"])
    parser.add_argument("--full", action="store_true", help="print every DRC finding in full")
    parser.add_argument("--shared", help="the directory holding testdata/")
    args = parser.parse_args()

    data = shared_dir(args.shared) / "testdata"
    tech_file = data / "techfiles" / "freepdk45.tf"
    layer_map = data / "real" / "freepdk45" / "layers.map"
    cell_file = data / "real" / "freepdk45" / f"{args.cell}.gds"
    if not tech_file.is_file():
        print(f"real_pdk: no shared test data at {data} (give --shared DIR or set QEL_SHARED)", file=sys.stderr)
        return 2

    lib, dbu_per_um = read_gds_file(str(cell_file))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        tech = load_technology(tech_file, layer_map=layer_map, dbu_per_um=dbu_per_um)
    summary = technology_load_summary(tech)
    assert summary is not None

    print(f"== load_technology({tech_file.name}, layer_map={layer_map.name}, dbu_per_um={dbu_per_um})")
    print_counts("read", summary["read"])
    print_counts("skipped", summary["skipped"])
    for note in summary["notes"]:
        print(f"  note: {note}")
    for w in caught:
        print(f"  warning: {w.message}")
    print()
    print(tech.summary())
    print()

    cell = lib.get_cell_by_name(args.cell)
    assert cell is not None
    result = run_drc(cell, tech)
    print(f"== run_drc({args.cell}): {result.error_count} error(s), {result.warning_count} warning(s), "
          f"{len(result.skipped)} rule(s) skipped")
    per_rule = collections.Counter(v.rule_name for v in result.violations)
    for name, count in per_rule.most_common():
        print(f"    {count:>5}  {name}")
    print()
    report = result.render(color=sys.stdout.isatty())
    if not args.full:
        blocks = report.split("\n\n")
        shown = 3
        report = "\n\n".join(blocks[:shown])
        if len(blocks) > shown:
            report += f"\n\n... {len(blocks) - shown} more block(s); --full prints them all"
    print(report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
