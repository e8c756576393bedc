"""GDSII files against real clients: what gdstk and KLayout write, we read;
what we write, they read with the same geometry. Geometry is compared as
KLayout regions (boolean XOR empty), which is blind to point order and
normalisation but not to any difference in covered area."""
import math
import struct

import pytest

from gds_stream import header, record
from qel_zun import _core as qz

gdstk = pytest.importorskip("gdstk", reason="gdstk is not installed (make test installs the test extras)")
kdb = pytest.importorskip("klayout.db", reason="klayout is not installed (make test installs the test extras)")


# ---------------------------------------------------------------- helpers --

def points(shape):
    if shape.is_rectangle():
        r = shape.get_rectangle()
        x1, y1, x2, y2 = r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y
        return [(x1, y1), (x2, y1), (x2, y2), (x1, y2)]
    return [(v.x, v.y) for v in shape.get_polygon().vertices]


def shape_to_kpolygon(shape):
    """One of our shapes as a KLayout polygon (paths with their end style)."""
    if shape.is_path():
        p = shape.get_path()
        pts = [kdb.Point(v.x, v.y) for v in p.vertices]
        style = int(p.endstyle)
        ext = p.width // 2 if style == 2 else 0
        return kdb.Path(pts, p.width, ext, ext, style == 1).polygon()
    if shape.is_rectangle():
        r = shape.get_rectangle()
        return kdb.Polygon(kdb.Box(r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y))
    return kdb.Polygon([kdb.Point(v.x, v.y) for v in shape.get_polygon().vertices])


def our_region(cell, layer, datatype):
    region = kdb.Region()
    for s in cell.get_shapes_on_layer(qz.LayerId(layer, datatype)):
        region.insert(shape_to_kpolygon(s))
    return region


def klayout_region(layout, cell_name, layer, datatype, recursive=False):
    cell = layout.cell(cell_name)
    assert cell is not None, cell_name
    li = layout.find_layer(layer, datatype)
    if li is None:
        return kdb.Region()
    if recursive:
        return kdb.Region(cell.begin_shapes_rec(li))
    return kdb.Region(cell.shapes(li))


def read_klayout(path):
    layout = kdb.Layout()
    layout.read(str(path))
    return layout


def assert_same_area(a, b, what):
    diff = a ^ b
    assert diff.is_empty(), f"{what}: XOR not empty: {diff}"


def layer_pairs(layout):
    return [(info.layer, info.datatype) for info in layout.layer_infos()]


# ------------------------------------------------------------ gdstk files --

def gdstk_source(path, with_aref=True):
    """A two-level library with every kind of element gdstk writes."""
    # User unit = database unit = 1 nm: coordinates below are DBU, and UNITS
    # are (1, 1e-9), so the scale we return (per micrometre, from the size in
    # metres) is still 1000.
    lib = gdstk.Library("GDSTK_LIB", unit=1e-9, precision=1e-9)
    child = lib.new_cell("CHILD")
    child.add(gdstk.rectangle((0, 0), (10, 20), layer=1, datatype=0))
    poly = gdstk.Polygon([(0, 0), (30, 0), (30, 5), (5, 5), (5, 30), (0, 30)], layer=2, datatype=3)
    poly.set_property("note", "kept out")  # properties are dropped on reading
    child.add(poly)
    child.add(gdstk.FlexPath([(0, 0), (50, 0), (50, 40)], 4, ends="flush", layer=3, datatype=0, simple_path=True))
    child.add(gdstk.FlexPath([(0, 0), (0, 60)], 6, ends="extended", layer=3, datatype=1, simple_path=True))
    child.add(gdstk.Label("pin", (1, 1), layer=4))
    top = lib.new_cell("TOP")
    top.add(gdstk.Reference(child, (100, 0)))
    top.add(gdstk.Reference(child, (0, 200), rotation=math.pi / 2))
    top.add(gdstk.Reference(child, (300, 300), rotation=math.pi, x_reflection=True))
    top.add(gdstk.Reference(child, (-50, -70), rotation=3 * math.pi / 2, x_reflection=True))
    top.add(gdstk.rectangle((-5, -5), (5, 5), layer=1))
    if with_aref:
        top.add(gdstk.Reference(child, (1000, 1000), columns=3, rows=2, spacing=(100, 100)))
        top.add(gdstk.Label("top", (0, 0), layer=5))
    lib.write_gds(str(path))
    return lib


def test_gdstk_file_reads_element_by_element(tmp_path):
    path = tmp_path / "gdstk.gds"
    gdstk_source(path)
    lib, dbu = qz.read_gds_file(str(path))
    assert dbu == 1000
    child = lib.get_cell_by_name("CHILD")
    top = lib.get_cell_by_name("TOP")
    assert child is not None and top is not None

    # BOUNDARY keeps its points and gets the closing point.
    (rect,) = child.get_shapes_on_layer(qz.LayerId(1, 0))
    pts = [(v.x, v.y) for v in rect.get_polygon().vertices]
    assert len(pts) == 5 and pts[0] == pts[-1]
    assert sorted(set(pts)) == [(0, 0), (0, 20), (10, 0), (10, 20)]
    (flush, ) = child.get_shapes_on_layer(qz.LayerId(3, 0))
    assert flush.is_path() and flush.get_path().width == 4 and flush.get_path().endstyle == qz.EndStyle.Butt
    (ext, ) = child.get_shapes_on_layer(qz.LayerId(3, 1))
    assert ext.get_path().endstyle == qz.EndStyle.Square and ext.get_path().width == 6
    # TEXT adds nothing.
    assert child.get_shapes_on_layer(qz.LayerId(4, 0)) == []

    # Every layer of every cell covers what KLayout sees in the file.
    layout = read_klayout(path)
    for name, cell in (("CHILD", child), ("TOP", top)):
        for layer, datatype in layer_pairs(layout):
            assert_same_area(our_region(cell, layer, datatype), klayout_region(layout, name, layer, datatype),
                             f"{name} {layer}/{datatype}")


def test_gdstk_hierarchy_survives_our_round_trip(tmp_path):
    # Without AREF (which we drop) the flattened top must be unchanged by
    # reading with us and writing again: this checks every SREF orientation.
    src = tmp_path / "src.gds"
    gdstk_source(src, with_aref=False)
    lib, dbu = qz.read_gds_file(str(src))
    out = tmp_path / "ours.gds"
    tech = qz.Technology()
    tech.dbu_per_um = dbu
    qz.write_gds_file(qz.Design(tech, lib), str(out))
    a, b = read_klayout(src), read_klayout(out)
    assert b.dbu == pytest.approx(a.dbu)
    for layer, datatype in layer_pairs(a):
        if layer == 4:
            continue  # the label layer holds text only
        assert_same_area(klayout_region(a, "TOP", layer, datatype, True),
                         klayout_region(b, "TOP", layer, datatype, True), f"TOP {layer}/{datatype}")


# ---------------------------------------------------------- KLayout files --

def test_klayout_file_with_aref_text_properties_and_box(tmp_path):
    layout = kdb.Layout()
    layout.dbu = 0.001
    child = layout.create_cell("LEAF")
    l1 = layout.layer(1, 0)
    l2 = layout.layer(2, 5)
    child.shapes(l1).insert(kdb.Box(0, 0, 40, 10))
    shape = child.shapes(l2).insert(kdb.Polygon([kdb.Point(0, 0), kdb.Point(20, 0), kdb.Point(0, 20)]))
    shape.set_property(1, "prop")
    child.shapes(l1).insert(kdb.Text("label", kdb.Trans(5, 5)))
    top = layout.create_cell("KTOP")
    top.insert(kdb.CellInstArray(child.cell_index(), kdb.Trans(kdb.Trans.R90, kdb.Vector(100, 0))))
    top.insert(kdb.CellInstArray(child.cell_index(), kdb.Trans(kdb.Trans.M45, kdb.Vector(0, 100))))
    top.insert(kdb.CellInstArray(child.cell_index(), kdb.Trans(kdb.Vector(500, 500)), kdb.Vector(50, 0),
                                 kdb.Vector(0, 50), 4, 3))
    path = tmp_path / "klayout.gds"
    layout.write(str(path))

    lib, dbu = qz.read_gds_file(str(path))
    assert dbu == 1000
    leaf = lib.get_cell_by_name("LEAF")
    assert_same_area(our_region(leaf, 1, 0), klayout_region(layout, "LEAF", 1, 0), "LEAF 1/0")
    assert_same_area(our_region(leaf, 2, 5), klayout_region(layout, "LEAF", 2, 5), "LEAF 2/5")
    assert len(leaf.get_shapes_on_layer(qz.LayerId(1, 0))) == 1  # the TEXT is gone

    # Write it back: the SREFs (R90 and the mirrored one) land where KLayout
    # put them; the AREF is gone.
    out = tmp_path / "back.gds"
    tech = qz.Technology()
    tech.dbu_per_um = dbu
    qz.write_gds_file(qz.Design(tech, lib), str(out))
    back = read_klayout(out)
    expected = kdb.Region()
    for inst in layout.cell("KTOP").each_inst():
        if inst.is_regular_array():
            continue
        expected += klayout_region(layout, "LEAF", 1, 0).transformed(inst.cplx_trans)
    assert_same_area(klayout_region(back, "KTOP", 1, 0, True), expected, "KTOP 1/0 without the array")


def test_box_elements_read_as_rectangles(tmp_path):
    # Neither peer writes BOX elements, so this stream is built by hand.
    data = b"".join(header(b"BOXLIB", b"B\0") + [
        record(0x2D, 0), record(0x0D, 2, struct.pack(">h", 7)), record(0x2E, 2, struct.pack(">h", 2)),
        record(0x10, 3, struct.pack(">10i", 10, 20, -30, 20, -30, -40, 10, -40, 10, 20)), record(0x11, 0),
        record(0x07, 0), record(0x04, 0),
    ])
    path = tmp_path / "box.gds"
    path.write_bytes(data)
    lib, dbu = qz.read_gds_file(str(path))
    assert dbu == 1000
    (shape,) = lib.get_cell_by_name("B").get_shapes_on_layer(qz.LayerId(7, 2))
    r = shape.get_rectangle()
    assert (r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y) == (-30, -40, 10, 20)
    # KLayout reads the same stream, with the box in the same place.
    layout = read_klayout(path)
    assert_same_area(our_region(lib.get_cell_by_name("B"), 7, 2), klayout_region(layout, "B", 7, 2), "BOX")


# ------------------------------------------------------------- our files --

def build_design():
    lib = qz.Library("OURS")
    leaf = qz.Cell("LEAF")
    leaf.add_shape(qz.LayerId(1, 0), qz.Shape.rect(0, 0, 10, 20))
    leaf.add_shape(qz.LayerId(1, 0), qz.Shape.polygon([qz.Vertex(20, 0), qz.Vertex(40, 0), qz.Vertex(20, 30)]))
    leaf.add_shape(qz.LayerId(2, 7), qz.Shape.path([qz.Vertex(0, 0), qz.Vertex(0, 50), qz.Vertex(30, 50)], 6,
                                                   qz.EndStyle.Square))
    leaf.add_shape(qz.LayerId(2, 8), qz.Shape.path([qz.Vertex(0, 0), qz.Vertex(70, 0)], 4, qz.EndStyle.Butt))
    leaf_id = lib.add_cell(leaf)
    top = qz.Cell("TOP")
    placements = []
    for i, o in enumerate([qz.Orientation.R0, qz.Orientation.R90, qz.Orientation.R180, qz.Orientation.R270,
                           qz.Orientation.MX, qz.Orientation.MX90, qz.Orientation.MX180, qz.Orientation.MX270]):
        x, y = 200 * i, -100 * i
        top.add_instance(qz.Instance(f"i{i}", leaf_id, x, y, o), lib)
        placements.append((x, y, o))
    top.add_shape(qz.LayerId(1, 0), qz.Shape.rect(-10, -10, 0, 0))
    lib.add_cell(top)
    tech = qz.Technology()
    tech.dbu_per_um = 1000
    return qz.Design(tech, lib), lib, placements


# Orientation -> (rotation in degrees, reflected), our algebra: mirror across
# x first, then rotate.
ORIENT = {0: (0, False), 1: (90, False), 2: (180, False), 3: (270, False),
          4: (0, True), 5: (90, True), 6: (180, True), 7: (270, True)}


def test_our_file_reads_identically_in_gdstk_and_klayout(tmp_path):
    design, lib, placements = build_design()
    path = tmp_path / "ours.gds"
    qz.write_gds_file(design, str(path))

    # gdstk: same cells, same points, same references.
    assert gdstk.gds_units(str(path)) == (1e-6, 1e-9)  # user unit 1 um, DBU 1 nm
    glib = gdstk.read_gds(str(path), unit=1e-9)  # coordinates in DBU
    assert glib.name == "OURS"
    cells = {c.name: c for c in glib.cells}
    assert set(cells) == {"LEAF", "TOP"}
    leaf = lib.get_cell_by_name("LEAF")
    theirs = sorted(sorted({(round(x), round(y)) for x, y in p.points.tolist()})
                    for p in cells["LEAF"].polygons if p.layer == 1)
    ours = sorted(sorted(set(points(s))) for s in leaf.get_shapes_on_layer(qz.LayerId(1, 0)))
    assert theirs == ours
    (gpath,) = [p for p in cells["LEAF"].paths if p.layers[0] == 2 and p.datatypes[0] == 7]
    assert gpath.widths()[0][0] == pytest.approx(6)
    assert gpath.ends[0] == "extended"
    refs = cells["TOP"].references
    assert len(refs) == 8
    for ref, (x, y, o) in zip(refs, placements):
        rot, refl = ORIENT[int(o)]
        assert ref.cell.name == "LEAF"
        assert tuple(ref.origin) == (x, y)
        assert ref.x_reflection == refl
        assert math.degrees(ref.rotation) % 360 == pytest.approx(rot)
        assert ref.magnification == 1

    # KLayout: per cell and flattened, the same area as our shapes placed by
    # our own orientation algebra.
    layout = read_klayout(path)
    assert layout.dbu == pytest.approx(0.001)
    for layer, datatype in layer_pairs(layout):
        assert_same_area(klayout_region(layout, "LEAF", layer, datatype), our_region(leaf, layer, datatype),
                         f"LEAF {layer}/{datatype}")
        expected = our_region(lib.get_cell_by_name("TOP"), layer, datatype)
        for x, y, o in placements:
            rot, refl = ORIENT[int(o)]
            # KLayout's mirror flag, like ours, mirrors across x before rotating.
            trans = kdb.Trans(rot // 90, refl, x, y)
            expected += our_region(leaf, layer, datatype).transformed(trans)
        assert_same_area(klayout_region(layout, "TOP", layer, datatype, True), expected, f"TOP {layer}/{datatype}")


def test_write_then_read_gives_one_cell_per_cell(tmp_path):
    design, lib, _ = build_design()
    path = tmp_path / "rt.gds"
    qz.write_gds_file(design, str(path))
    back, dbu = qz.read_gds_file(str(path))
    assert dbu == 1000
    assert back.get_id_by_name("LEAF") is not None and back.get_id_by_name("TOP") is not None
    (poly,) = [s for s in back.get_cell_by_name("LEAF").get_shapes_on_layer(qz.LayerId(1, 0))
               if len(s.get_polygon().vertices) == 5 and s.get_polygon().vertices[1].x == 10]
    assert [(v.x, v.y) for v in poly.get_polygon().vertices] == [(0, 0), (10, 0), (10, 20), (0, 20), (0, 0)]


# ---------------------------------------------------------------- errors --

def test_read_errors_are_oserrors(tmp_path):
    with pytest.raises(OSError) as info:
        qz.read_gds_file(str(tmp_path / "missing.gds"))
    assert str(info.value).startswith("GDS read failed: Failed to load GDS file: ")
    bad = tmp_path / "bad.gds"
    bad.write_bytes(b"\x00\x06\x00\x02\x02")
    with pytest.raises(OSError, match="^GDS read failed: Failed to load GDS file: truncated"):
        qz.read_gds_file(str(bad))
    with pytest.raises(TypeError):
        qz.read_gds_file(3)
    with pytest.raises(TypeError):
        qz.write_gds_file(qz.Library("L"), str(tmp_path / "x.gds"))  # a Design is required
    assert not (tmp_path / "x.gds").exists()


def test_conversion_error_creates_no_file(tmp_path):
    lib = qz.Library("L")
    top = qz.Cell("TOP")
    top.add_instance(qz.Instance("x", qz.CellId(7), 0, 0, qz.Orientation.R0), lib)  # warns, kept
    lib.add_cell(top)
    path = tmp_path / "never.gds"
    with pytest.raises(OSError) as info:
        qz.write_gds_file(qz.Design(qz.Technology(), lib), str(path))
    assert str(info.value) == "GDS conversion error: Referenced CellId Id(7) not found in library"
    assert not path.exists()
    with pytest.raises(OSError, match="^GDS write failed: Failed to save GDS file: cannot create "):
        qz.write_gds_file(qz.Design(qz.Technology(), qz.Library("L")), str(tmp_path / "no" / "dir.gds"))


def test_names_with_a_nul_byte_are_refused(tmp_path):
    # GDSII strings end at a NUL: "x\0a" and "x\0b" would both read back as "x".
    lib = qz.Library("L")
    lib.create_cell("x\x00a")
    lib.create_cell("x\x00b")
    path = tmp_path / "nul.gds"
    with pytest.raises(OSError) as info:
        qz.write_gds_file(qz.Design(qz.Technology(), lib), str(path))
    assert str(info.value) == ("GDS write failed: Failed to save GDS file: "
                               "STRNAME text holds a NUL byte, which a GDSII string cannot carry")
    assert not path.exists()


def test_text_signatures(core):
    assert core.read_gds_file.__text_signature__ == "(path)"
    assert core.write_gds_file.__text_signature__ == "(design, path)"
