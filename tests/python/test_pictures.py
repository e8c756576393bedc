"""Pictures of cells (render, show), DRC results out (KLayout report databases,
JSON) and layer colours from KLayout layer-property files."""
import json
import math
import os
import shutil
import subprocess
import xml.etree.ElementTree as ET
from pathlib import Path

import numpy as np
import pytest

import qel_zun
from qel_zun import (Cell, FillStyle, Instance, LayerId, LayerStyle, Library, Orientation, Shape, Technology, DrcRule,
                     read_gds_file, run_drc)

from png_reader import read_png

SHARED = Path(os.environ.get("QEL_SHARED") or Path(__file__).resolve().parents[2] / ".." / "shared")
REAL = SHARED / "testdata" / "real"
BACKGROUND = (15, 15, 15)
M1, M2 = LayerId(31, 0), LayerId(32, 0)
M1_RGB, M2_RGB = (40, 90, 220), (220, 60, 60)
# 800 x 600 pixels over this window: 10 DBU a pixel, world (0, 0) at the
# picture's bottom-left corner.
WINDOW = (0, 0, 8000, 6000)


def pixel(img, x_dbu, y_dbu):
    """The pixel whose centre is nearest the world point (WINDOW at 800 x 600)."""
    return tuple(int(v) for v in img[600 - 1 - y_dbu // 10, x_dbu // 10, :3])


def make_tech():
    tech = Technology()
    tech.add_layer_def(M1, "M1", LayerStyle(*M1_RGB, True, FillStyle.Solid, "M1"))
    tech.add_layer_def(M2, "M2", LayerStyle(*M2_RGB, True, FillStyle.Diagonal, "M2"))
    tech.add_rule(DrcRule.min_width("M1.W", M1, 120))
    return tech


@pytest.fixture
def design():
    """A leaf cell placed twice under `top`, beside a shape of top's own."""
    tech = make_tech()
    lib = Library.with_technology("pics", tech)
    leaf = Cell("leaf", tech)
    leaf.add_shape(M1, Shape.rect(0, 0, 1000, 500), check=False)
    leaf.add_shape(M2, Shape.rect(200, 100, 700, 400), check=False)
    leaf_id = lib.add_cell(leaf)
    top = Cell("top", tech)
    top.add_instance(Instance("a", leaf_id, 1000, 1000, Orientation.R0), lib)
    top.add_instance(Instance("b", leaf_id, 4000, 3000, Orientation.R0), lib)
    top.add_shape(M1, Shape.rect(1000, 4000, 3000, 4500), check=False)
    top_id = lib.add_cell(top)
    return tech, lib, top_id


class TestRender:
    def test_png_shows_the_hierarchy_in_the_layer_colours_at_their_places(self, design):
        tech, lib, top = design
        img = read_png(qel_zun.render(lib, top, window=WINDOW, format="png"))
        assert img.shape == (600, 800, 4) and (img[:, :, 3] == 255).all()
        # Outlines are drawn in the layer colour, one pixel wide, on the
        # border (top's own M1: its right and bottom edges).
        assert pixel(img, 3000 - 5, 4250) == M1_RGB and pixel(img, 2000, 4000 + 5) == M1_RGB
        # Inside, the translucent solid fill: bluer than the background, the
        # same in top's own shape and in both instances' (placed at their
        # offsets), and nowhere just outside them.
        fill = pixel(img, 2000, 4250)
        assert fill != BACKGROUND and fill[2] > fill[0] + 50
        for x, y in [(1100, 1050), (1900, 1450), (4100, 3050), (4900, 3450)]:
            assert pixel(img, x, y) == fill, (x, y)
        for x, y in [(2050, 1250), (3950, 3250), (4100, 2950), (3050, 4250)]:
            assert pixel(img, x, y) != fill, (x, y)
        # The hatched M2 of both instances: its outline, red over the blue
        # fill drawn after it, at the same place in each.
        m2a, m2b = pixel(img, 1200 - 5, 1250), pixel(img, 4200 - 5, 3250)
        assert m2a == m2b and m2a[0] > fill[0] + 100
        # Nothing drawn where there is no shape.
        assert pixel(img, 7500, 5550) == BACKGROUND

    def test_svg_is_one_document_of_the_requested_size_with_the_shapes(self, design):
        tech, lib, top = design
        svg = qel_zun.render(lib, "top", window=WINDOW, size=(800, 600))
        root = ET.fromstring(svg)
        assert root.tag.endswith("svg") and root.get("width") == "800" and root.get("height") == "600"
        rects = [e for e in root.iter() if e.tag.endswith("rect")]
        m1_outlines = [e for e in rects if e.get("stroke") == "#%02x%02x%02x" % M1_RGB]
        # The three M1 rectangles, at their screen places (x = dbu / 10).
        assert sorted(float(e.get("x")) for e in m1_outlines) == [100.0, 100.0, 400.0]
        assert svg == qel_zun.render(lib, top, window=WINDOW)  # by id or by name, the same picture

    def test_default_window_frames_the_whole_cell(self, design):
        tech, lib, top = design
        img = read_png(qel_zun.render(lib, top, format="png", size=(400, 300)))
        drawn = np.argwhere((img[:, :, :3].astype(int) - BACKGROUND).any(axis=2) & (img[:, :, 2] > 150))
        # The cell spans 1000..5000 x 1000..4500; it fills most of the
        # picture's width and none of it is cut off.
        assert drawn[:, 1].min() > 2 and drawn[:, 1].max() < 397
        assert drawn[:, 1].max() - drawn[:, 1].min() > 300

    def test_layers_select_what_is_drawn(self, design):
        tech, lib, top = design
        img = read_png(qel_zun.render(lib, top, window=WINDOW, format="png", layers=[M2]))
        assert pixel(img, 1000 - 5, 4250) != M1_RGB
        assert pixel(img, 4200 - 5, 3250) == M2_RGB

    def test_drc_result_adds_markers_and_halos(self, design):
        tech, lib, top = design
        narrow = Cell("narrow", tech)
        narrow.add_shape(M1, Shape.rect(1000, 1000, 5000, 1080), check=False)
        lib.add_cell(narrow)
        result = run_drc(narrow, tech)
        assert len(result) == 1
        plain = read_png(qel_zun.render(lib, "narrow", window=WINDOW, format="png")).astype(int)
        marked = read_png(qel_zun.render(lib, "narrow", window=WINDOW, format="png", drc=result)).astype(int)
        changed = (plain != marked).any(axis=2)
        # The marker: the strap's pixels turn red (rows 600 - 108 .. 600 - 100).
        strap = (slice(600 - 107, 600 - 101), slice(102, 498))
        assert changed[strap].mean() > 0.9
        assert (marked[strap][:, :, 0] > plain[strap][:, :, 0]).mean() > 0.9
        # The width rule implies no halo; the picture changes only around the marker.
        ys, xs = np.nonzero(changed)
        assert ys.min() >= 600 - 108 - 4 and ys.max() <= 600 - 100 + 4

    def test_tiny_shapes_become_one_embedded_image_so_big_layouts_stay_small(self):
        tech = make_tech()
        lib = Library.with_technology("many", tech)
        cell = Cell("many", tech)
        for k in range(20000):
            x, y = (k * 7919) % 200000, (k * 104729) % 150000
            cell.add_shape(M1, Shape.rect(x, y, x + 400, y + 400), check=False)
        lib.add_cell(cell)
        svg = qel_zun.render(lib, "many", size=(800, 600))
        assert svg.count("<image") == 1 and svg.count("<rect") < 20
        assert len(svg) < 300_000
        img = read_png(qel_zun.render(lib, "many", size=(800, 600), format="png"))
        assert (img[:, :, :3] == M1_RGB).all(axis=2).sum() > 5000

    @pytest.mark.parametrize("kwargs, error", [
        (dict(format="jpeg"), ValueError),
        (dict(size=(0, 600)), ValueError),
        (dict(size=(800, 20000)), ValueError),
        (dict(size=(16384, 16384)), ValueError),
        (dict(window=(10, 0, 10, 100)), ValueError),
        (dict(window=(0, 0, 100)), ValueError),
    ])
    def test_bad_arguments_are_refused(self, design, kwargs, error):
        tech, lib, top = design
        with pytest.raises(error):
            qel_zun.render(lib, top, **kwargs)

    def test_unknown_cells_are_key_errors(self, design):
        tech, lib, top = design
        with pytest.raises(KeyError, match="no cell named 'nope'"):
            qel_zun.render(lib, "nope")
        with pytest.raises(KeyError):
            qel_zun.render(Library("other"), top)

    def test_a_library_without_technology_draws_in_default_styles(self):
        lib = Library("bare")
        cell = Cell("c")
        cell.add_shape(LayerId(5), Shape.rect(0, 0, 100, 100), check=False)
        lib.add_cell(cell)
        img = read_png(qel_zun.render(lib, "c", format="png", size=(100, 100)))
        # The default colour of layer 5, (500 mod 255, 350 mod 255, 300 mod
        # 255) = (245, 95, 45), as the translucent fill inside.
        r, g, b = (int(v) for v in img[50, 50, :3])
        assert r > g > b > BACKGROUND[2] - 1 and r > 60


class TestShow:
    def test_notebook_representations_are_the_rendered_pictures(self, design):
        tech, lib, top = design
        pic = qel_zun.show(lib, top, window=WINDOW, size=(320, 240))
        assert pic._repr_svg_() == qel_zun.render(lib, top, window=WINDOW, size=(320, 240))
        png = pic._repr_png_()
        assert png == qel_zun.render(lib, top, window=WINDOW, size=(320, 240), format="png")
        assert read_png(png).shape == (240, 320, 4)

    def test_save_picks_the_format_by_suffix(self, design, tmp_path):
        tech, lib, top = design
        pic = qel_zun.show(lib, top)
        pic.save(tmp_path / "a.png")
        pic.save(tmp_path / "a.svg")
        assert (tmp_path / "a.png").read_bytes()[:4] == b"\x89PNG"
        assert ET.parse(tmp_path / "a.svg").getroot().tag.endswith("svg")


def chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        if path := shutil.which(name):
            return path
    return None


@pytest.mark.skipif(chromium() is None, reason="Chromium is not installed (make setup installs it)")
def test_browser_draws_the_svg_as_the_png(design, tmp_path):
    """A real browser's rendering of the SVG and our PNG agree: every pixel
    of each has a pixel of nearly the same colour within 2 pixels in the
    other (texts aside, which use different fonts)."""
    tech, lib, top = design
    narrow = Cell("narrow", tech)
    narrow.add_shape(M1, Shape.rect(1000, 1000, 5000, 1080), check=False)
    top_cell = lib.get_cell_by_name("top")
    narrow_id = lib.add_cell(narrow)
    result = run_drc(narrow, tech)
    (tmp_path / "pic.svg").write_text(qel_zun.render(lib, top, window=WINDOW, drc=result))
    ours = read_png(qel_zun.render(lib, top, window=WINDOW, drc=result, format="png")).astype(int)[:, :, :3]
    shot = tmp_path / "shot.png"
    subprocess.run([chromium(), "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    "--force-device-scale-factor=1", "--window-size=800,600", f"--user-data-dir={tmp_path / 'profile'}",
                    f"--screenshot={shot}", (tmp_path / "pic.svg").as_uri()],
                   capture_output=True, timeout=120, check=True)
    theirs = read_png(shot.read_bytes()).astype(int)[:, :, :3]
    assert theirs.shape == ours.shape

    def near_match(a, b, reach=2, tolerance=40):
        best = np.full(a.shape[:2], 10**6)
        padded = np.pad(b, ((reach, reach), (reach, reach), (0, 0)), mode="edge")
        for dy in range(2 * reach + 1):
            for dx in range(2 * reach + 1):
                shifted = padded[dy:dy + a.shape[0], dx:dx + a.shape[1]]
                best = np.minimum(best, np.abs(a - shifted).max(axis=2))
        return best <= tolerance

    # Texts (the cell name, the grid label) are drawn in different fonts.
    mask = np.ones(ours.shape[:2], bool)
    mask[:30, :200] = False
    for a, b in ((ours, theirs), (theirs, ours)):
        assert near_match(a, b)[mask].mean() > 0.985
    # Each layer's colours (M1's outline and fill, M2's outline, which M1's
    # fill covers) are at the same places in both.
    img = ours.astype(np.uint8)
    for rgb in (M1_RGB, pixel(img, 2000, 4250), pixel(img, 4200 - 5, 3250)):
        solid = np.broadcast_to(np.array(rgb), ours.shape)
        for a, b in ((ours, theirs), (theirs, ours)):
            in_a = (np.abs(a - rgb).max(axis=2) <= 10)
            assert in_a.sum() > 100
            assert near_match(solid, b)[in_a].mean() > 0.95


def faulty_result():
    tech = make_tech()
    tech.add_rule(DrcRule.min_spacing_intra("M1.S", M1, 140))
    cell = Cell("faulty.top", tech)
    cell.add_shape(M1, Shape.rect(0, 0, 2000, 80), check=False)        # too narrow
    cell.add_shape(M1, Shape.rect(0, 400, 900, 600), check=False)
    cell.add_shape(M1, Shape.rect(1000, 400, 2000, 600), check=False)  # 100 from its neighbour
    result = run_drc(cell, tech)
    assert len(result) >= 2
    return result


class TestReports:
    def test_json_has_one_record_per_violation_with_geometry_in_dbu_and_um(self):
        result = faulty_result()
        records = json.loads(qel_zun.drc_to_json(result, 1000))
        violations = result.violations
        assert [r["rule"] for r in records] == [v.rule_name for v in violations]
        assert [r["message"] for r in records] == [v.message for v in violations]
        for r, v in zip(records, violations):
            assert r["severity"] == ("error" if v.is_error else "warning")
            assert r["layer"] == list(v.layer_id) and r["required_dbu"] == v.required_dbu
            g = r["geometry"]
            assert g["type"] in ("point", "edge", "region") and g["dbu"]
            assert g["um"] == [[x / 1000, y / 1000] for x, y in g["dbu"]]
        assert json.loads(qel_zun.drc_to_json(run_drc(Cell("empty"), Technology()))) == []
        with pytest.raises(ValueError):
            qel_zun.drc_to_json(result, 0)

    def test_klayout_reads_every_violation_in_its_category_and_place(self, tmp_path):
        rdb = pytest.importorskip("klayout.rdb")
        kdb = pytest.importorskip("klayout.db")
        result = faulty_result()
        records = json.loads(qel_zun.drc_to_json(result, 1000))
        path = tmp_path / "drc.lyrdb"
        qel_zun.write_lyrdb(result, path, cell_name="faulty.top", dbu_per_um=1000)
        db = rdb.ReportDatabase("")
        db.load(str(path))
        assert db.top_cell_name == "faulty.top"
        found = []
        for item in db.each_item():
            category = db.category_by_id(item.category_id())
            cell = db.cell_by_id(item.cell_id())
            values = list(item.each_value())
            assert len(values) == 1
            v = values[0]
            if v.is_edge():
                e = v.edge()
                pts = [[e.p1.x, e.p1.y], [e.p2.x, e.p2.y]]
            elif v.is_polygon():
                pts = [[p.x, p.y] for p in v.polygon().each_point_hull()]
            else:
                assert v.is_box()
                pts = [[v.box().left, v.box().bottom]]
            found.append((category.name(), cell.name(), item.comment, pts))
        assert len(found) == len(records)
        for r, (category, cell, comment, pts) in zip(records, found):
            assert (category, cell, comment) == (r["rule"], "faulty.top", r["message"])
            # KLayout normalises polygons (its own start point and winding).
            expected = r["geometry"]["um"]
            flat = [c for p in sorted(map(tuple, pts)) for c in p]
            assert flat == pytest.approx([c for p in sorted(map(tuple, expected)) for c in p])

    def test_read_lyrdb_gives_back_what_was_written(self, tmp_path):
        result = faulty_result()
        records = json.loads(qel_zun.drc_to_json(result, 100))
        qel_zun.write_lyrdb(result, str(tmp_path / "r.lyrdb"), cell_name="faulty.top", dbu_per_um=100)
        items = qel_zun.read_lyrdb(tmp_path / "r.lyrdb")
        assert [(i.category, i.cell, i.comment) for i in items] == [(r["rule"], "faulty.top", r["message"])
                                                                     for r in records]
        for item, r in zip(items, records):
            (value,) = item.values
            kind = {"edge": "edge", "region": "polygon", "point": "box"}[r["geometry"]["type"]]
            assert value.kind == kind
            assert [list(p) for p in value.points[:len(r["geometry"]["um"])]] == r["geometry"]["um"]

    def test_read_lyrdb_reads_klayouts_quoted_category_names(self, tmp_path):
        rdb = pytest.importorskip("klayout.rdb")
        kdb = pytest.importorskip("klayout.db")
        db = rdb.ReportDatabase("x")
        cell = db.create_cell("TOP")
        names = ["plain_name", "M1.S.1", "it's", "back\\slash", "µm rule"]
        for n in names:
            item = db.create_item(cell.rdb_id(), db.create_category(n).rdb_id())
            item.add_value(kdb.DEdge(0, 0, 1.5, 2))
            item.comment = f"<{n}> & more"
        db.save(str(tmp_path / "k.lyrdb"))
        items = qel_zun.read_lyrdb(tmp_path / "k.lyrdb")
        assert [i.category for i in items] == names
        assert [i.comment for i in items] == [f"<{n}> & more" for n in names]
        assert items[0].values[0].points == [(0.0, 0.0), (1.5, 2.0)]

    def test_written_names_klayout_must_quote_are_quoted(self, tmp_path):
        rdb = pytest.importorskip("klayout.rdb")
        tech = make_tech()
        tech.add_rule(DrcRule.min_width("W'1 µ.\\x", M2, 500))
        cell = Cell("c", tech)
        cell.add_shape(M2, Shape.rect(0, 0, 100, 1000), check=False)
        result = run_drc(cell, tech)
        qel_zun.write_lyrdb(result, tmp_path / "q.lyrdb", cell_name="c <&>")
        db = rdb.ReportDatabase("")
        db.load(str(tmp_path / "q.lyrdb"))
        (item,) = list(db.each_item())
        assert db.category_by_id(item.category_id()).name() == "W'1 µ.\\x"
        assert db.cell_by_id(item.cell_id()).name() == "c <&>"
        assert [i.category for i in qel_zun.read_lyrdb(tmp_path / "q.lyrdb")] == ["W'1 µ.\\x"]

    def test_failures(self, tmp_path):
        result = faulty_result()
        with pytest.raises(OSError):
            qel_zun.write_lyrdb(result, tmp_path, cell_name="c")
        with pytest.raises(ValueError):
            qel_zun.write_lyrdb(result, tmp_path / "x.lyrdb", cell_name="c", dbu_per_um=0)
        (tmp_path / "bad.lyrdb").write_text("<layer-properties/>")
        with pytest.raises(ValueError, match="not a report database"):
            qel_zun.read_lyrdb(tmp_path / "bad.lyrdb")
        (tmp_path / "broken.lyrdb").write_text("<report-database><items>")
        with pytest.raises(ValueError):
            qel_zun.read_lyrdb(tmp_path / "broken.lyrdb")
        with pytest.raises(OSError):
            qel_zun.read_lyrdb(tmp_path / "missing.lyrdb")


LYP = """<?xml version="1.0" encoding="utf-8"?>
<layer-properties>
 <properties><fill-color>#00ff00</fill-color><dither-pattern>I0</dither-pattern>
  <visible>true</visible><name>metal one</name><source>31/0@1</source></properties>
 <properties><fill-color>#112233</fill-color><dither-pattern>C0</dither-pattern>
  <visible>false</visible><name>hidden two</name><source>32/0@1</source></properties>
 <properties><fill-color>#abcdef</fill-color><dither-pattern>C1</dither-pattern>
  <valid>false</valid><name>invalid</name><source>33/0@1</source></properties>
 <properties><fill-color>#aaaaaa</fill-color><dither-pattern>C2</dither-pattern>
  <name>dotted</name><source>34/0@1</source></properties>
 <properties><fill-color>#bbbbbb</fill-color><dither-pattern>I1</dither-pattern>
  <name>wild</name><source>*/*@*</source></properties>
 <group-members><properties><fill-color>#ff00ff</fill-color><dither-pattern>I1</dither-pattern>
  <name>in a group</name><source>35/7@1</source></properties></group-members>
 <properties><fill-color>#000000</fill-color><name>second 31/0</name><source>31/0@1</source></properties>
 <custom-dither-pattern><pattern><line>****....</line><line>........</line></pattern></custom-dither-pattern>
 <custom-dither-pattern><pattern><line>*...</line><line>.*..</line><line>..*.</line><line>...*</line></pattern>
 </custom-dither-pattern>
 <custom-dither-pattern><pattern><line>*...</line><line>..*.</line></pattern></custom-dither-pattern>
</layer-properties>
"""


class TestLayerProperties:
    def test_entries_colours_fills_and_visibility(self, tmp_path):
        (tmp_path / "t.lyp").write_text(LYP)
        props = qel_zun.load_layer_properties(tmp_path / "t.lyp")
        got = {(e.layer, e.datatype): (e.name, e.color, e.fill, e.visible) for e in props}
        assert got == {
            (31, 0): ("metal one", (0, 255, 0), FillStyle.Solid, True),  # the first entry wins
            (32, 0): ("hidden two", (0x11, 0x22, 0x33), FillStyle.Solid, False),  # a dither
            (33, 0): ("invalid", (0xab, 0xcd, 0xef), FillStyle.Diagonal, False),
            (34, 0): ("dotted", (0xaa, 0xaa, 0xaa), FillStyle.Solid, True),
            (35, 7): ("in a group", (255, 0, 255), FillStyle.NoFill, True),
        }

    def test_horizontal_lines_are_a_horizontal_hatch(self, tmp_path):
        (tmp_path / "t.lyp").write_text(LYP.replace("<line>****....</line><line>........</line>",
                                                    "<line>********</line><line>........</line>"))
        assert qel_zun.load_layer_properties(tmp_path / "t.lyp").get(LayerId(32, 0)).fill == FillStyle.Horizontal

    def test_rendering_and_the_viewer_use_them(self, design, tmp_path):
        tech, lib, top = design
        (tmp_path / "t.lyp").write_text(LYP)
        props = qel_zun.load_layer_properties(tmp_path / "t.lyp")
        img = read_png(qel_zun.render(lib, top, window=WINDOW, format="png", layers=props))
        assert pixel(img, 3000 - 5, 4250) == (0, 255, 0)
        styled = props.apply(tech)
        names = {(d.layer, d.datatype): d.name for d in styled.layers}
        # Defined layers keep their names (rules and scripts use them); new ones come in.
        assert names[(31, 0)] == "M1" and names[(32, 0)] == "M2" and names[(35, 7)] == "in a group"
        assert len(styled.active_rules) == len(tech.active_rules)
        # The restyled technology draws the same as the properties do.
        assert qel_zun.render(lib, top, window=WINDOW, tech=styled) == \
            qel_zun.render(lib, top, window=WINDOW, layers=props)

    @pytest.mark.parametrize("text", ["not xml at all", "<layer-propertie></layer-propertie>"])
    def test_other_files_are_refused(self, tmp_path, text):
        (tmp_path / "x.lyp").write_text(text)
        with pytest.raises(ValueError, match="not a layer-property file"):
            qel_zun.load_layer_properties(tmp_path / "x.lyp")

    @pytest.mark.skipif(not REAL.is_dir(), reason="real test data not present")
    @pytest.mark.parametrize("lyp, gds, layer, rgb", [
        ("scn4m_subm/mosis.lyp", "scn4m_subm/cell_1rw.gds", (49, 0), (0x39, 0xbf, 0xff)),
        ("freepdk45/freepdk45.lyp", "freepdk45/cell_1rw.gds", (11, 0), (0, 0, 255)),
    ])
    def test_real_files_colour_a_real_cell(self, lyp, gds, layer, rgb):
        props = qel_zun.load_layer_properties(REAL / lyp)
        assert len(props) > 20
        entry = props.get(LayerId(*layer))
        assert entry is not None and entry.color == rgb and entry.visible
        lib, _ = read_gds_file(str(REAL / gds))
        name = Path(gds).stem
        img = read_png(qel_zun.render(lib, name, layers=props, format="png"))
        # The metal's outlines in the file's colour.
        assert (img[:, :, :3] == rgb).all(axis=2).sum() > 200
