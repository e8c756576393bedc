"""Public library cells (OpenRAM's, for scn4m_subm and freepdk45) checked with the technologies they
were drawn for, read the foundry's way: per rule, our findings are the findings of an independent
checker (KLayout's region checks) run on the same cells with the same rules: the same places, and at
each place the same narrowest value."""
from __future__ import annotations

import json
import os
import warnings
from dataclasses import dataclass

import pytest

from qel_zun import LayerId, check_min_width_cell, drc_to_json, flatten, load_technology, read_gds_file, run_drc

kdb = pytest.importorskip("klayout.db")

# The shared test data beside the repository (QEL_SHARED names another place).
SHARED = os.environ.get("QEL_SHARED") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                                      "shared")
DATA = os.path.join(SHARED, "testdata")
REAL = os.path.join(DATA, "real")
TECHFILES = os.path.join(DATA, "techfiles")
needs_real = pytest.mark.skipif(not os.path.isdir(REAL), reason="real test data not present")

CELLS = ("cell_1rw", "dff", "sense_amp")


def technology(process: str):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the loader's list of what it skipped
        if process == "scn4m_subm":
            return load_technology(os.path.join(TECHFILES, "scn4m_subm.tf"), user_unit_um=0.2)
        return load_technology(os.path.join(TECHFILES, "freepdk45.tf"),
                               layer_map=os.path.join(REAL, "freepdk45", "layers.map"), dbu_per_um=2000)


@pytest.fixture(scope="module")
def techs():
    return {p: technology(p) for p in ("scn4m_subm", "freepdk45")}


# ---- the independent checker ----------------------------------------------------------------

@dataclass
class Finding:
    box: tuple[int, int, int, int]
    value: float


class Oracle:
    """KLayout's region checks on a layout's top cell, layers gathered by number (all datatypes)."""

    def __init__(self, path: str):
        self.layout = kdb.Layout()
        self.layout.read(path)
        self.top = self.layout.top_cell()
        self._regions: dict[int, object] = {}

    def region(self, number: int):
        if number not in self._regions:
            r = kdb.Region()
            for index in self.layout.layer_indexes():
                if self.layout.get_info(index).layer == number:
                    r += kdb.Region(self.top.begin_shapes_rec(index))
            self._regions[number] = r.merged()
        return self._regions[number]

    @staticmethod
    def pairs(edge_pairs) -> list[Finding]:
        out = []
        for ep in edge_pairs.each():
            b = ep.bbox()
            out.append(Finding((b.left, b.bottom, b.right, b.top), ep.distance()))
        return out

    def findings(self, rule) -> list[Finding]:
        kind, (layer, _), other = rule.kind_name, rule.primary_layer_id, rule.other_layer_id
        t = rule.threshold_dbu
        a = self.region(layer)
        if kind == "MinWidth" and other is None:
            return self.pairs(a.width_check(t))
        if kind == "MinNotch" and other is None:
            return self.pairs(a.notch_check(t))
        if kind == "MinSpacing" and other is None:
            return self.pairs(a.space_check(t))
        if kind == "MinSpacing" and other[0] == layer:
            return self.pairs(a.isolated_check(t))
        if kind == "MinSpacing":
            # Islands in contact with an island of the other layer are not measured against it.
            b = self.region(other[0])
            out = []
            for polygon in a.each():
                island = kdb.Region(polygon)
                apart = b.interacting(island.sized(t)).not_interacting(island)
                out += self.pairs(island.separation_check(apart, t))
            return out
        if kind == "MinEnclosure":
            return self.enclosure(a, self.region(other[0]), t)
        if kind == "MinArea" and other is None:
            limit = rule.area_threshold_dbu2
            return [Finding((p.bbox().left, p.bbox().bottom, p.bbox().right, p.bbox().top), float(p.area()))
                    for p in a.each() if p.area() < limit]
        return []

    @staticmethod
    def enclosure(outer, inner, margin: int) -> list[Finding]:
        """Inner islands over outer material: 0 when they stick out, else the margin KLayout measures."""
        out = []
        for polygon in inner.each():
            island = kdb.Region(polygon)
            if island.overlapping(outer).is_empty():
                continue
            b = polygon.bbox()
            box = (b.left, b.bottom, b.right, b.top)
            if not (island - outer).is_empty():
                out.append(Finding(box, 0.0))
                continue
            near = outer.interacting(island)
            found = Oracle.pairs(near.enclosing_check(island, margin)) if margin > 0 else []
            if found:
                out.append(Finding(box, min(f.value for f in found)))
        return out


# ---- the comparison -------------------------------------------------------------------------

def places(ours: list[Finding], theirs: list[Finding]):
    """Findings of both sides grouped by touching boxes (transitively): the places."""
    items = [(0, f) for f in ours] + [(1, f) for f in theirs]
    parent = list(range(len(items)))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    def touch(p, q):
        return not (p[2] + 1 < q[0] or q[2] + 1 < p[0] or p[3] + 1 < q[1] or q[3] + 1 < p[1])

    for i in range(len(items)):
        for j in range(i + 1, len(items)):
            if touch(items[i][1].box, items[j][1].box):
                parent[find(i)] = find(j)
    groups: dict[int, list] = {}
    for i, item in enumerate(items):
        groups.setdefault(find(i), []).append(item)
    return list(groups.values())


def disagreements(rule_name: str, ours: list[Finding], theirs: list[Finding]) -> list[str]:
    out = []
    for group in places(ours, theirs):
        mine = [f.value for side, f in group if side == 0]
        other = [f.value for side, f in group if side == 1]
        x0 = min(f.box[0] for _, f in group)
        y0 = min(f.box[1] for _, f in group)
        x1 = max(f.box[2] for _, f in group)
        y1 = max(f.box[3] for _, f in group)
        ours_v = f"{min(mine):g}" if mine else "nothing"
        theirs_v = f"{min(other):g}" if other else "nothing"
        if not mine or not other or abs(min(mine) - min(other)) > 0.5:
            out.append(f"{rule_name} at ({x0}, {y0})-({x1}, {y1}): ours {ours_v}, KLayout {theirs_v}")
    return out


def geometry_box(geometry) -> tuple[int, int, int, int]:
    points = geometry["dbu"]  # a point, the two ends of an edge, a region's vertices
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def our_findings(cell, tech):
    result = run_drc(cell, tech)
    by_rule: dict[str, list[Finding]] = {}
    for record in json.loads(drc_to_json(result)):
        by_rule.setdefault(record["rule"], []).append(Finding(geometry_box(record["geometry"]), record["actual_dbu"]))
    return result, by_rule


CHECKED = ("MinWidth", "MinSpacing", "MinEnclosure", "MinArea", "MinNotch")


@needs_real
@pytest.mark.parametrize("process", ["scn4m_subm", "freepdk45"])
@pytest.mark.parametrize("name", CELLS)
def test_findings_per_rule_equal_the_independent_checkers(techs, process, name):
    tech = techs[process]
    path = os.path.join(REAL, process, name + ".gds")
    lib, dbu_per_um = read_gds_file(path)
    assert dbu_per_um == tech.dbu_per_um
    cell = lib.get_cell_by_name(name)
    result, ours = our_findings(cell, tech)
    assert result.skipped == []
    oracle = Oracle(path)
    problems = []
    compared = 0
    for rule in tech.active_rules:
        if rule.kind_name not in CHECKED:
            continue
        compared += 1
        problems += disagreements(rule.name, ours.get(rule.name, []), oracle.findings(rule))
    assert compared > 40
    assert problems == [], "\n".join(problems)


@needs_real
def test_scn4m_metal1_is_drawn_at_three_lambda_where_the_file_asks_four(techs):
    """scn4m_subm.tf asks 4 lambda (800 DBU) of Metal1; the cells, drawn for a process that allows 3, use
    600 DBU wires. Those findings are real: the file's rule is stricter than the cells' process."""
    tech = techs["scn4m_subm"]
    for name in ("dff", "sense_amp"):
        lib, _ = read_gds_file(os.path.join(REAL, "scn4m_subm", name + ".gds"))
        widths = [v for v in run_drc(lib.get_cell_by_name(name), tech).violations if v.rule_name == "minWidth.Metal1"]
        assert widths, name
        assert {v.required_dbu for v in widths} == {800}
        assert min(v.actual_dbu for v in widths) == 600.0
        assert all(600.0 <= v.actual_dbu < 800.0 and v.deficit_dbu == 800.0 - v.actual_dbu for v in widths)


def test_width_of_real_wires_meeting_is_the_wire_width():
    """cell_6t's 130 DBU metal1 (wires meeting in Ls and Ts) under a 150 DBU rule: every finding measures
    130 inside its region (the bounding box of an L once gave 720, a negative deficit)."""
    lib, _ = read_gds_file(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "data",
                                        "sram_lib2.gds"))
    cell = flatten(lib, "cell_6t")
    report = check_min_width_cell(cell, LayerId(11, 0), 150)
    text = report.render(color=False)
    assert "actual: 130 DBU, required: 150 DBU" in text
    actuals = {line.split("actual: ")[1].split(" DBU")[0] for line in text.splitlines() if "actual: " in line}
    assert actuals == {"130"}
    assert "deficit -" not in text
