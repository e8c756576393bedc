"""qel_zun.load_technology and technology_load_summary from Python: the
keyword-only call shape, str and os.PathLike paths, the one warning a load
raises, the summary, errors, and a real cell checked with the result. What
the engine reads is tested in tests/cpp/io/techfile (loader_test.cpp)."""
import inspect
import os
import subprocess
import sys
import warnings
from pathlib import Path

import pytest

import qel_zun
from qel_zun import (Cell, LayerId, Shape, Technology, load_tech_file, load_technology, read_gds_file, run_drc,
                     technology_load_summary)

ROOT = Path(__file__).resolve().parents[2]
SHARED = Path(os.environ.get("QEL_SHARED") or ROOT / ".." / "shared")
TECHFILES = SHARED / "testdata" / "techfiles"
REAL = SHARED / "testdata" / "real"
needs_shared = pytest.mark.skipif(not TECHFILES.is_dir() or not REAL.is_dir(),
                                  reason=f"shared test data not found under {SHARED} (set QEL_SHARED)")

SMALL = """layerDefinitions( techLayers( ( M1 31 ) ( M2 32 ) ) )
constraintGroups(
 ( "foundry" nil
   spacings(
     ( minWidth "M1" 0.1 )
     ( minSameNetSpacing "M1" 0.2 )
     ( maxWidth "M2" 5 )
     ( maxWidth "M1" 4 )
   )
 )
)
"""


def load_recording(*args, **kwargs):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        tech = load_technology(*args, **kwargs)
    return tech, caught


def test_signature_is_the_contract():
    sig = inspect.signature(load_technology)
    assert str(sig) == ("(path: 'str | os.PathLike[str]', *, layer_map: 'str | os.PathLike[str] | None' = None, "
                        "user_unit_um: 'float' = 1.0, dbu_per_um: 'int | None' = None) -> 'Technology'")
    assert qel_zun.technology_load_summary is technology_load_summary
    with pytest.raises(TypeError):
        load_technology("x.tf", "x.map")  # type: ignore[misc]


def test_one_warning_per_load_and_the_summary(tmp_path):
    path = tmp_path / "small.tf"
    path.write_text(SMALL)
    tech, caught = load_recording(path)
    assert isinstance(tech, Technology)
    assert [w.category for w in caught] == [UserWarning]
    assert caught[0].filename == __file__  # the caller's line, not the wrapper's
    assert str(caught[0].message) == ("load_technology(small.tf): skipped 3 entries it does not read: "
                                      "minSameNetSpacing x1, maxWidth x2.")
    assert technology_load_summary(tech) == {
        "read": {"techLayers": 2, "minWidth": 1},
        "skipped": {"minSameNetSpacing": 1, "maxWidth": 2},
        "notes": [],
    }
    assert tech.name == "small"
    assert [(r.name, on) for r, on in tech.all_rules()] == [("minWidth.M1", True)]
    assert tech.min_width(LayerId(31)) == 100


def test_nothing_skipped_means_no_warning_and_paths_of_both_kinds(tmp_path):
    path = tmp_path / "clean.tf"
    path.write_text("layerDefinitions( techLayers( ( M1 31 ) ) )\n"
                    "physicalRules( spacingRules( ( minWidth \"M1\" 2 ) ) )\n")
    layer_map = tmp_path / "layers.map"
    layer_map.write_text("M1 drawing 31 0\n")
    for p, m in ((path, layer_map), (str(path), str(layer_map))):
        tech, caught = load_recording(p, layer_map=m, user_unit_um=0.2, dbu_per_um=2000)
        assert caught == []
        assert tech.dbu_per_um == 2000
        assert tech.min_width(LayerId(31)) == 800  # 2 x 0.2 µm at 2000 DBU/µm
        assert technology_load_summary(tech)["read"]["layer map drawing lines"] == 1


def test_summary_is_none_for_other_technologies(tmp_path):
    path = tmp_path / "classic.tf"
    path.write_text("layerDefinitions( techLayers( ( M1 31 ) ) )\n")
    assert technology_load_summary(load_tech_file(str(path))) is None
    assert technology_load_summary(Technology()) is None
    with pytest.raises(TypeError):
        technology_load_summary("tech")  # type: ignore[arg-type]


def test_errors(tmp_path):
    bad = tmp_path / "bad.tf"
    bad.write_text("layerDefinitions( techLayers( ( M1 31 ) ) )\nconstraintGroups( ( foundry\n"
                   "  spacings( ( minWidth \"M9\" 0.1 ) ) ) )\n")
    with pytest.raises(OSError, match=r"bad\.tf:3:24: unknown layer 'M9' referenced in rule$"):
        load_technology(bad)
    with pytest.raises(OSError, match="No such file or directory"):
        load_technology(tmp_path / "missing.tf")
    with pytest.raises(OSError, match=r"layer map .*missing\.map: No such file"):
        load_technology(bad, layer_map=tmp_path / "missing.map")
    for unit in (0.0, -0.2, float("nan"), float("inf")):
        with pytest.raises(ValueError, match="user_unit_um must be a positive number"):
            load_technology(bad, user_unit_um=unit)
    with pytest.raises(ValueError, match="dbu_per_um must be at least 1"):
        load_technology(bad, dbu_per_um=0)
    with pytest.raises(TypeError):
        load_technology(bad, dbu_per_um=2000.0)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        load_technology(12)  # type: ignore[arg-type]


@needs_shared
def test_every_real_file_loads():
    cases = {
        "scn4m_subm.tf": dict(user_unit_um=0.2),
        "asap7_bpr.tf": {},
        "aureo.tf": {},
        "freepdk45.tf": dict(layer_map=REAL / "freepdk45" / "layers.map"),
        "freepdk45_reram.tf": {},
        "gt3.tf": {},
    }
    for name, kwargs in cases.items():
        tech, caught = load_recording(TECHFILES / name, **kwargs)
        summary = technology_load_summary(tech)
        assert summary is not None and tech.all_rules(), name
        # One warning exactly when something was skipped, naming every skipped kind.
        assert len(caught) == (1 if summary["skipped"] else 0), name
        for kind in summary["skipped"]:
            assert kind in str(caught[0].message)


@needs_shared
def test_a_real_cell_meets_the_rules_on_its_own_layers():
    """The layer map's numbers are the ones the FreePDK45 cells are drawn on,
    and the rules meet the geometry at the cell's database unit."""
    lib, dbu = read_gds_file(str(REAL / "freepdk45" / "dff.gds"))
    assert dbu == 2000
    tech, _ = load_recording(TECHFILES / "freepdk45.tf", layer_map=REAL / "freepdk45" / "layers.map",
                             dbu_per_um=dbu)
    cell = lib.get_cell_by_name("dff")
    assert cell is not None
    known = {(layer.layer, layer.datatype) for layer in tech.layers}
    drawn = {(layer.layer, layer.datatype) for layer in cell.get_layers()}
    assert drawn and drawn <= known
    metal1 = LayerId(11)
    assert tech.min_width(metal1) == 130
    # A metal1 sliver 0.06 µm (120 DBU) wide is a width finding; 0.065 µm is not.
    for width, found in ((120, True), (130, False)):
        probe = Cell("probe", tech)
        probe.add_shape(metal1, Shape.rect(0, 0, 2000, width), check=False)
        names = [v.rule_name for v in run_drc(probe, tech).violations]
        assert ("minWidth.metal1" in names) == found
    assert run_drc(cell, tech).error_count > 0  # the check runs on the real cell


@needs_shared
def test_the_example_prints_summary_and_report():
    run = subprocess.run([sys.executable, str(ROOT / "examples" / "real_pdk.py"), "--shared", str(SHARED)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    out = run.stdout
    assert "== load_technology(freepdk45.tf, layer_map=layers.map, dbu_per_um=2000)" in out
    assert "minSameNetSpacing" in out and 'Technology("freepdk45")' in out
    assert "== run_drc(cell_1rw):" in out and "error[drc::" in out
