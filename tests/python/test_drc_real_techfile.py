"""A layout drawn on purpose, checked against the rules of a real technology file.

scn4m_subm.tf (MOSIS SCMOS, 1 µm = 1000 DBU, grid 1 DBU) says, for the layers
drawn here:
  Metal1 (49): minWidth 4.0, minSpacing 3.0, must lie inside prBoundary (235)
               with margin 0.0, must enclose Via by 1.0;
  Via (50):    minWidth 2.0, minSpacing 3.0, enclosed by Metal1 and Metal2 by 1.0;
  Metal2 (51): minWidth 4.0, minSpacing 3.0 and again 4.0 (minSpacing.Metal2_2).
Every shape is an axis-parallel rectangle on the 1 DBU grid, so the implicit
grid and 45-degree angle rules find nothing.

By hand, the violating layout breaks exactly three rules, in the
technology's rule order:
  1. minEnclosure.Metal1.Via: via (28500,12000)-(30500,14000) sticks out of
     Metal1 wire (10000,10000)-(30000,16000); Metal1 shrunk by 1000 ends at
     x = 29000, so the residue is (29000,12000)-(30500,14000), 1500 x 2000 =
     3000000 DBU².
  2. minSpacing.Metal1: pads (40000,10000)-(46000,16000) and
     (48000,10000)-(54000,16000) are 2000 apart (< 3000). The pads at exactly
     3000 apart further right pass (the comparison is strict).
  3. minWidth.Metal1: wire (10000,30000)-(30000,33000) is 3000 wide (< 4000).
The clean layout moves and widens those three shapes and passes.
"""
import os
import re
from pathlib import Path

import pytest

from qel_zun._core import Cell, LayerId, Shape, load_tech_file, run_drc

SHARED = Path(os.environ.get("QEL_SHARED") or Path(__file__).resolve().parents[2] / ".." / "shared")
TECH_FILE = SHARED / "testdata" / "techfiles" / "scn4m_subm.tf"

PR_BOUNDARY, METAL1, VIA, METAL2 = LayerId(235), LayerId(49), LayerId(50), LayerId(51)

COMMON = [
    (PR_BOUNDARY, (0, 0, 100000, 100000)),
    (METAL1, (10000, 10000, 30000, 16000)),   # wide wire
    (METAL1, (40000, 10000, 46000, 16000)),   # pad
    (METAL1, (60000, 10000, 66000, 16000)),   # pads exactly 3000 apart
    (METAL1, (69000, 10000, 75000, 16000)),
    (VIA, (12000, 11000, 14000, 13000)),      # well enclosed by both metals
    (METAL2, (10000, 10000, 18000, 16000)),
    (METAL2, (24000, 10000, 34000, 16000)),   # 6000 from the other Metal2
]
VIOLATING = COMMON + [
    (VIA, (28500, 12000, 30500, 14000)),      # past the Metal1 wire's end
    (METAL1, (48000, 10000, 54000, 16000)),   # 2000 from the pad
    (METAL1, (10000, 30000, 30000, 33000)),   # 3000 wide
]
CLEAN = COMMON + [
    (VIA, (27000, 12000, 29000, 14000)),      # 1000 inside the wire's end
    (METAL1, (49000, 10000, 55000, 16000)),   # 3000 from the pad
    (METAL1, (10000, 30000, 30000, 34000)),   # 4000 wide
]


@pytest.fixture(scope="module")
def tech():
    if not TECH_FILE.is_file():
        pytest.skip(f"{TECH_FILE} is not available")
    return load_tech_file(str(TECH_FILE))


def build(shapes):
    cell = Cell("scmos_test")
    for layer, (x0, y0, x1, y1) in shapes:
        cell.add_shape(layer, Shape.rect(x0, y0, x1, y1), check=False)
    return cell


def test_the_rules_read_as_the_test_assumes(tech):
    assert tech.drc_grid_dbu == 1
    assert (tech.min_width(METAL1), tech.min_spacing(METAL1, METAL1)) == (4000, 3000)
    assert tech.min_enclosure(METAL1, VIA) == tech.min_enclosure(METAL2, VIA) == 1000
    assert tech.min_width(VIA) == 2000 and tech.min_width(METAL2) == 4000


def test_violating_layout_finds_exactly_the_predicted_violations(tech):
    result = run_drc(build(VIOLATING), tech)
    found = [(v.rule_name, v.layer_id, v.actual_dbu, v.deficit_dbu, v.required_dbu, v.message)
             for v in result.violations]
    assert found == [
        ("minEnclosure.Metal1.Via", (49, 0), 3000000.0, 1000.0, 1000,
         "inner layer Via not enclosed by 1000 DBU on outer layer Metal1 (residual area 3000000 DBU²)"),
        ("minSpacing.Metal1", (49, 0), 2000.0, 1000.0, 3000, "spacing 2000.00 DBU on layer Metal1 (min 3000)"),
        ("minWidth.Metal1", (49, 0), 3000.0, 1000.0, 4000, "measured width: 3000 DBU"),
    ]
    assert result.skipped == [] and result.error_count == 3 and not result.passed
    lines = result.render(color=False).split("error[drc::summary]: ")[1].splitlines()
    assert lines[0] == "DRC complete: 3 violation(s) (3 error(s), 0 warning(s))"
    assert lines[1] == ("  help: ✕ minEnclosure.Metal1.Via — enclosure 3000000/1000 DBU — layer 49 — "
                        "region (29000,12000)..(30500,14000)")
    # The gap is measured from a corner of the left pad's facing side.
    assert re.fullmatch(r"        ✕ minSpacing\.Metal1 — spacing 2000/3000 DBU — layer 49 — "
                        r"edge \(46000,(10000|16000)\)→\(48000,\1\)", lines[2]), lines[2]
    assert lines[3] == ("        ✕ minWidth.Metal1 — width 3000/4000 DBU — layer 49 — "
                        "region (10000,30000)..(30000,33000)")
    assert len(lines) == 4


def test_clean_layout_passes(tech):
    result = run_drc(build(CLEAN), tech)
    assert [v.rule_name for v in result.violations] == []
    assert result.passed and result.skipped == []
    assert repr(result) == "DrcResult(passed=True)"
