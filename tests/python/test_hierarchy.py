"""Hierarchical designs from Python: introspection, flattening, numpy arrays,
PathLike paths, the instance-insertion mend and whole-design checks (against
run_drc on the flattened top, on real files)."""
import warnings
from collections import Counter
from pathlib import Path

import numpy as np
import pytest

import qel_zun
from qel_zun import (Cell, CellId, Design, DrcRule, Instance, LayerId, Library, Orientation, Shape, Technology,
                     Vertex, add_polygons, add_rectangles, bounding_box, cell_name, cells, check_design, flatten,
                     instances, run_drc, shapes_array, top_cells)

ROOT = Path(__file__).resolve().parents[2]
# sram_lib2.gds ships with the examples; the shared test data (beside the
# repository) adds testLayoutA.gds when present.
SRAM = ROOT / "examples" / "data" / "sram_lib2.gds"
LAYOUT_A = ROOT.parent / "shared" / "testdata" / "real" / "hierarchy" / "testLayoutA.gds"
needs_real = pytest.mark.skipif(not SRAM.is_file(), reason="real hierarchical files not present")


def small_library():
    lib = Library("L")
    leaf = Cell("leaf")
    leaf.add_shape(LayerId(1), Shape.rect(0, 0, 10, 20), check=False)
    leaf_id = lib.add_cell(leaf)
    mid = Cell("mid")
    mid.add_instance(Instance("a", leaf_id, 100, 0, Orientation.R90), lib)
    mid_id = lib.add_cell(mid)
    top = Cell("top")
    top.add_instance(Instance("m", mid_id, 0, 1000, Orientation.R0), lib)
    top.add_instance(Instance("l", leaf_id, -5, -5, Orientation.MX), lib)
    top_id = lib.add_cell(top)
    lone_id = lib.add_cell(Cell("lone"))
    return lib, leaf_id, mid_id, top_id, lone_id


def cyclic_library():
    """A -> B -> A, built with Cell.add_instance (which checks nothing): A
    names B's identifier before B is stored (identifiers are handed out in
    order), with the unknown-cell warning that brings."""
    lib = Library("C")
    a = Cell("A")
    a.add_instance(Instance("b", CellId(1), 0, 0, Orientation.R0), lib)
    lib.add_cell(a)
    b = Cell("B")
    b.add_instance(Instance("a", CellId(0), 0, 0, Orientation.R0), lib)
    lib.add_cell(b)
    assert [cell_name(lib, c) for c in (CellId(0), CellId(1))] == ["A", "B"]
    return lib


def shape_key(shape):
    r = shape.get_rectangle()
    if r is not None:
        return ("r", r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y)
    return ("o", repr(shape))


# ----------------------------------------------------------------- introspection
def test_introspection_of_a_built_library():
    lib, leaf, mid, top, lone = small_library()
    assert [cell_name(lib, c) for c in cells(lib)] == ["leaf", "mid", "top", "lone"]
    assert [cell_name(lib, c) for c in top_cells(lib)] == ["top", "lone"]
    (name, child, (x, y, orient)), second = instances(lib, top)
    assert (name, cell_name(lib, child), x, y, orient) == ("m", "mid", 0, 1000, Orientation.R0)
    assert second[0] == "l" and second[2] == (-5, -5, Orientation.MX)
    assert instances(lib, leaf) == []
    # leaf (0,0)-(10,20): turned R90 at (100, 0) -> (80,0)-(100,10); mirrored MX at (-5,-5) -> (-5,-25)-(5,-5).
    assert bounding_box(lib, mid) == (80, 0, 100, 10)
    assert bounding_box(lib, "top") == (-5, -25, 100, 1010)
    assert bounding_box(lib, lone) is None
    for bad in (lambda: instances(lib, CellId(99)), lambda: bounding_box(lib, "nope"), lambda: flatten(lib, "nope")):
        with pytest.raises(KeyError):
            bad()


def test_flatten_places_every_shape_and_refuses_cycles():
    lib, leaf, mid, top, lone = small_library()
    flat = flatten(lib, top)
    assert sorted(shape_key(s) for s in flat.get_shapes_on_layer(LayerId(1))) == [
        ("r", -5, -25, 5, -5), ("r", 80, 1000, 100, 1010)]
    assert isinstance(flat, Cell)
    cyc = cyclic_library()
    with pytest.raises(ValueError, match=r"cyclic hierarchy \('A' -> 'B' -> 'A'\)"):
        flatten(cyc, "A")


def test_deep_chain_flattens_without_recursion():
    lib = Library("deep")
    below = Cell("c0")
    below.add_shape(LayerId(1), Shape.rect(0, 0, 1, 1), check=False)
    below_id = lib.add_cell(below)
    for k in range(1, 20000):
        up = Cell(f"c{k}")
        up.add_instance(Instance("i", below_id, 1, 0, Orientation.R0), lib)
        below_id = lib.add_cell(up)
    assert [cell_name(lib, c) for c in top_cells(lib)] == ["c19999"]
    assert bounding_box(lib, below_id) == (19999, 0, 20000, 1)
    assert len(flatten(lib, below_id).get_shapes_on_layer(LayerId(1))) == 1


@needs_real
def test_real_file_structure_matches_gdstk():
    gdstk = pytest.importorskip("gdstk")
    lib, dbu = qel_zun.read_gds_file(SRAM)          # a pathlib.Path
    assert dbu == 2000
    ref = gdstk.read_gds(str(SRAM))
    assert [cell_name(lib, c) for c in cells(lib)] == [c.name for c in ref.cells]   # file order
    assert sorted(cell_name(lib, c) for c in top_cells(lib)) == sorted(c.name for c in ref.top_level())
    assert sum(len(instances(lib, c)) for c in cells(lib)) == 1584
    by_name = {c.name: c for c in ref.cells}
    for cid in top_cells(lib):
        name = cell_name(lib, cid)
        (x0, y0), (x1, y1) = by_name[name].bounding_box()
        scale = ref.unit / ref.precision
        assert bounding_box(lib, cid) == tuple(round(v * scale) for v in (x0, y0, x1, y1)), name
        flat = flatten(lib, cid)
        counts = Counter()
        for layer in flat.get_layers():
            counts[layer.layer] += len(flat.get_shapes_on_layer(layer))
        ref_flat = by_name[name].copy(name + "_flat").flatten()
        want = Counter(p.layer for p in ref_flat.polygons) + Counter(p.layer for p in ref_flat.paths)
        assert counts == want, name


# ----------------------------------------------------------------- mend
def test_add_instance_to_cell_refuses_an_instance_of_another_cell():
    lib = Library("L")
    a, b, d = (lib.add_cell(Cell(n)) for n in "abd")
    assert lib.add_instance_to_cell(a, b, Instance("ab", b, 0, 0, Orientation.R0))
    # Inserted "as d", the instance would make b instantiate a: a -> b -> a.
    assert not lib.add_instance_to_cell(b, d, Instance("ba", a, 0, 0, Orientation.R0))
    assert instances(lib, b) == []
    assert [cell_name(lib, c) for c in top_cells(lib)] == ["a", "d"]


def test_write_gds_file_refuses_a_cyclic_hierarchy_and_keeps_the_file(tmp_path):
    lib = cyclic_library()
    target = tmp_path / "cyclic.gds"
    target.write_bytes(b"old contents")
    with pytest.raises(OSError, match=r"the hierarchy is cyclic \('A' -> 'B' -> 'A'\)"):
        qel_zun.write_gds_file(Design(Technology(), lib), target)
    assert target.read_bytes() == b"old contents"


def test_paths_accept_pathlike(tmp_path):
    lib, *_ = small_library()
    target = tmp_path / "sub dir" / "chip.gds"
    target.parent.mkdir()
    qel_zun.write_gds_file(Design(Technology(), lib), target)
    back, dbu = qel_zun.read_gds_file(target)
    assert [cell_name(back, c) for c in cells(back)] == ["leaf", "mid", "top", "lone"]
    tech = qel_zun.load_tech_file(ROOT / "examples" / "tech" / "demo.tf")
    assert tech.name == "demo"
    with pytest.raises(TypeError):
        qel_zun.read_gds_file(3)


# ----------------------------------------------------------------- arrays
def test_arrays_round_trip_in_insertion_order():
    cell = Cell("c")
    rects = np.array([[0, 0, 10, 10], [20, -5, 30, 5], [-2**31, 0, 2**31 - 1, 1]], dtype=np.int64)
    add_rectangles(cell, LayerId(1), rects)
    add_polygons(cell, LayerId(1), [[0, 0], [5, 0], [0, 5], [0, 0], [9, 0], [9, 9], [0, 9]], [0, 3, 7])
    cell.add_shape(LayerId(1), Shape.path([Vertex(0, 0), Vertex(50, 0)], 4, qel_zun.EndStyle.Butt), check=False)
    got = shapes_array(cell, LayerId(1))
    assert got.rectangles.dtype == np.int32 and got.rectangles.shape == (3, 4)
    assert np.array_equal(got.rectangles, rects)
    assert got.vertices.tolist() == [[0, 0], [5, 0], [0, 5], [0, 0], [9, 0], [9, 9], [0, 9]]
    assert got.offsets.tolist() == [0, 3, 7]
    assert len(got.paths) == 1 and got.paths[0].get_path().width == 4
    # The same shapes as one add_shape at a time.
    assert [shape_key(s) for s in cell.get_shapes_on_layer(LayerId(1))][:3] == [
        ("r", *row) for row in rects.tolist()]
    empty = shapes_array(cell, LayerId(7))
    assert empty.rectangles.shape == (0, 4) and empty.vertices.shape == (0, 2) and empty.offsets.tolist() == [0]
    add_rectangles(cell, LayerId(2), np.zeros((0, 4), dtype=np.int32))
    add_rectangles(cell, LayerId(2), [])


@pytest.mark.parametrize("call, error", [
    (lambda c: add_rectangles(c, LayerId(1), np.array([[0.0, 0, 1, 1]])), TypeError),
    (lambda c: add_rectangles(c, LayerId(1), np.array([[True, False, True, True]])), TypeError),
    (lambda c: add_rectangles(c, LayerId(1), np.array([[0, 0, 1]])), ValueError),
    (lambda c: add_rectangles(c, LayerId(1), np.array([0, 0, 1, 1])), ValueError),
    (lambda c: add_rectangles(c, LayerId(1), np.array([[0, 0, 1, 2**31]])), OverflowError),
    (lambda c: add_polygons(c, LayerId(1), [[0, 0], [1, 0], [0, 1]], [0, 2]), ValueError),
    (lambda c: add_polygons(c, LayerId(1), [[0, 0], [1, 0], [0, 1]], [1, 3]), ValueError),
    (lambda c: add_polygons(c, LayerId(1), [[0, 0], [1, 0], [0, 1]], [0, 3, 2, 3]), ValueError),
    (lambda c: add_polygons(c, LayerId(1), [[0, 0], [1, 0], [0, 1]], [[0, 3]]), ValueError),
    (lambda c: add_rectangles(c, "M1", [[0, 0, 1, 1]]), ValueError),       # a name needs a technology
    (lambda c: qel_zun._ext._add_rectangle_buffer(c, LayerId(1), b"\x00" * 16, None), TypeError),
    (lambda c: qel_zun._ext._add_polygon_buffer(c, LayerId(1), np.zeros(6, np.int32), np.array([0, 9]), None),
     ValueError),
])
def test_array_errors_add_nothing(call, error):
    cell = Cell("c")
    with pytest.raises(error):
        call(cell)
    assert cell.get_layers() == []


def m1_tech():
    from qel_zun import FillStyle, LayerStyle
    tech = Technology()
    tech.add_layer_def(LayerId(1), "M1", LayerStyle(255, 0, 0, True, FillStyle.Solid, "M1"))
    tech.add_rule(DrcRule.min_spacing_intra("M1.S.1", LayerId(1), 100))
    tech.add_rule(DrcRule.min_width("M1.W.1", LayerId(1), 50))
    return tech


def test_bulk_insertion_warns_like_add_shape():
    rows = [[0, 0, 200, 200], [280, 0, 480, 200], [0, 400, 30, 600], [900, 900, 1000, 1000]]
    one_by_one, bulk = Cell("c", m1_tech()), Cell("c", m1_tech())
    with warnings.catch_warnings(record=True) as want:
        warnings.simplefilter("always")
        for r in rows:
            one_by_one.add_shape("M1", Shape.rect(*r))
    with warnings.catch_warnings(record=True) as got:
        warnings.simplefilter("always")
        add_rectangles(bulk, "M1", np.array(rows))
    assert [str(w.message) for w in got] == [str(w.message) for w in want]
    assert len(want) == 2                   # the spacing of 80 and the width of 30
    with warnings.catch_warnings(record=True) as quiet:
        warnings.simplefilter("always")
        add_rectangles(Cell("d", m1_tech()), "M1", np.array(rows), check=False)
    assert quiet == []


# ----------------------------------------------------------------- check_design
def finding_keys(result):
    """Violations as comparable values: rule, layer, message, values (the
    measured value to a thousandth; see the C++ oracle test for the geometry)."""
    return Counter((v.rule_name, v.layer_id, v.message, round(v.actual_dbu, 3), v.required_dbu)
                   for v in violations(result))


def violations(result):
    return [result[i] for i in range(len(result))]


def real_tech(layers, width=360, spacing=400):
    tech = Technology()
    for layer in sorted(layers):
        tech.add_rule(DrcRule.min_width(f"W{layer}", LayerId(layer), width))
        tech.add_rule(DrcRule.min_spacing_intra(f"S{layer}", LayerId(layer), spacing))
    tech.add_rule(DrcRule.min_spacing_inter("S9.10", LayerId(9), LayerId(10), 150))
    tech.add_rule(DrcRule.min_enclosure("E11.10", LayerId(11), LayerId(10), 60))
    return tech


@needs_real
@pytest.mark.parametrize("path, width, spacing", [(SRAM, 240, 260), (LAYOUT_A, 1500, 2500)],
                         ids=["sram_lib2", "testLayoutA"])
def test_check_design_equals_run_drc_of_the_flattened_top_on_real_files(path, width, spacing):
    if not path.is_file():
        pytest.skip(f"{path.name} not present")
    lib, _ = qel_zun.read_gds_file(path)
    layers = {layer.layer for top in top_cells(lib) for layer in flatten(lib, top).get_layers()}
    tech = real_tech(layers, width, spacing)
    total = 0
    # Every top cell but the three largest memory arrays (the flat run that
    # is the oracle takes seconds on each; the benchmark runs them).
    for top in top_cells(lib):
        if cell_name(lib, top) in ("tom_128_8", "tom_10t_64_8", "tom_10t_16_4"):
            continue
        got = check_design(lib, top, tech)
        want = run_drc(flatten(lib, top), tech)
        assert finding_keys(got) == finding_keys(want), cell_name(lib, top)
        assert got.skipped == want.skipped
        assert all(v.cell_name == cell_name(lib, top) for v in violations(got))
        total += len(want)
    assert total > 20


def test_check_design_arguments_and_order(capsys):
    lib, leaf, mid, top, lone = small_library()
    tech = Technology()
    tech.add_rule(DrcRule.min_width("W", LayerId(1), 15))
    with pytest.raises(ValueError, match="needs a technology"):
        check_design(lib, top)
    result = check_design(lib, "top", tech, progress=True)
    assert [v.message for v in violations(result)] == ["measured width: 10 DBU"] * 2
    assert finding_keys(result) == finding_keys(run_drc(flatten(lib, top), tech))
    assert "check_design: 100%" in capsys.readouterr().err   # the bar over the tiles
    with pytest.raises(KeyError):
        check_design(lib, CellId(77), tech)
    with pytest.raises(TypeError):
        check_design(lib, top, tech, True)    # progress is keyword-only
