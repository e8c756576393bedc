"""Instance, Cell, Library and Design as a script sees them."""
import inspect

import pytest

from qel_zun._core import (Cell, CellId, Design, DrcRule, FillStyle, Instance,
                           LayerId, LayerStyle, Library, Orientation, Shape,
                           Technology, Vertex, read_gds_file, write_gds_file)

M1 = LayerId(31, 0)
M2 = LayerId(32, 0)


@pytest.fixture
def tech():
    t = Technology()
    t.add_layer_def(M1, "M1", LayerStyle(255, 0, 0, True, FillStyle.Solid, "M1"))
    t.add_layer_def(M2, "M2", LayerStyle(0, 0, 255, True, FillStyle.Diagonal, "M2"))
    t.add_rule(DrcRule.min_width("w1", M1, 100))
    t.add_rule(DrcRule.min_spacing_intra("s1", M1, 120))
    t.add_rule(DrcRule.min_enclosure("e12", M1, M2, 30))
    return t


def corners(shapes):
    out = []
    for s in shapes:
        r = s.get_rectangle()
        out.append((r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y))
    return out


def layer_pairs(cell):
    return sorted((l.layer, l.datatype) for l in cell.get_layers())


def stored(lib, cell_id):
    """What `lib` holds under `cell_id`, seen through a copy into a fresh library."""
    probe = Library("probe")
    probe.copy_cell_from(lib, cell_id)
    return probe


class TestCell:
    def test_fresh(self):
        c = Cell("A")
        assert c.auto_check is True and c.has_tech is False
        assert c.get_layers() == []
        assert c.get_shapes_on_layer(LayerId(99)) == []

    @pytest.mark.parametrize("call, what", [
        (lambda c: c.min_width(LayerId(1)), "min_width"),
        (lambda c: c.min_spacing(LayerId(1), LayerId(1)), "min_spacing"),
        (lambda c: c.min_enclosure(LayerId(1), LayerId(2)), "min_enclosure"),
    ])
    def test_rule_lookups_need_a_technology(self, call, what):
        with pytest.raises(ValueError) as e:
            call(Cell("A"))
        assert str(e.value) == f"cell.{what} requires an attached Technology"

    def test_rule_lookups_read_the_attached_copy(self, tech):
        c = Cell("A", tech)
        assert c.has_tech
        assert c.min_width(M1) == 100 and c.min_width(M2) is None
        assert c.min_spacing(M1, M1) == 120 and c.min_spacing(M1, M2) is None
        assert c.min_enclosure(M1, M2) == 30 and c.min_enclosure(M2, M1) is None
        # The cell holds its own copy: later changes to `tech` do not reach it.
        tech.disable_rule("w1")
        assert c.min_width(M1) == 100
        c.attach_tech(tech)
        assert c.min_width(M1) is None and c.auto_check is True
        c.detach_tech()
        assert not c.has_tech
        with pytest.raises(ValueError):
            c.min_width(M1)
        c.detach_tech()  # detaching twice is harmless

    def test_tech_keyword_and_none(self, tech):
        assert Cell("A", tech=None).has_tech is False
        assert Cell(name="A", tech=tech).has_tech is True
        with pytest.raises(TypeError) as e:
            Cell("A", tech=Library("x"))
        assert str(e.value) == "argument 'tech': 'Library' object cannot be converted to 'Technology'"

    def test_auto_check_attribute(self):
        c = Cell("A")
        c.auto_check = False
        assert c.auto_check is False
        c.auto_check = True
        assert c.auto_check is True
        with pytest.raises(TypeError) as e:
            c.auto_check = 1
        assert str(e.value).startswith("argument 'on': ")
        with pytest.raises(AttributeError) as e:
            del c.auto_check
        assert str(e.value) == "can't delete attribute"
        assert c.auto_check is True
        with pytest.raises(AttributeError):
            c.has_tech = True

    def test_add_shape_and_listing(self):
        c = Cell("A")
        c.add_shape(M1, Shape.rect(0, 0, 10, 10))
        c.add_shape(layer_id=M1, shape=Shape.rect(100, 0, 110, 10), check=False)
        c.add_shape(LayerId(31, 5), Shape.rect(0, 0, 1, 1), None)
        assert corners(c.get_shapes_on_layer(M1)) == [(0, 0, 10, 10), (100, 0, 110, 10)]
        assert layer_pairs(c) == [(31, 0), (31, 5)]
        a, b = c.get_shapes_on_layer(M1)[0], c.get_shapes_on_layer(M1)[0]
        assert a is not b  # every call hands out new copies
        c.add_shape(M1, Shape.polygon([Vertex(0, 0), Vertex(5, 0), Vertex(0, 5)]))
        assert c.get_shapes_on_layer(M1)[2].is_polygon()

    def test_touching_shapes_are_kept_as_given(self):
        # Compaction works on the keep-out boundary, never on the shapes.
        c = Cell("A")
        c.add_shape(M1, Shape.rect(0, 0, 10, 10))
        c.add_shape(M1, Shape.rect(10, 0, 20, 10))
        assert corners(c.get_shapes_on_layer(M1)) == [(0, 0, 10, 10), (10, 0, 20, 10)]

    def test_add_shape_argument_errors(self):
        c = Cell("A")
        with pytest.raises(TypeError) as e:
            c.add_shape(M1)
        assert str(e.value) == "Cell.add_shape() missing 1 required positional argument: 'shape'"
        with pytest.raises(TypeError) as e:
            c.add_shape(M1, Shape.rect(0, 0, 1, 1), check=1)
        assert str(e.value).startswith("argument 'check': ")
        with pytest.raises(TypeError) as e:
            c.add_shape(5, Shape.rect(0, 0, 1, 1))
        assert str(e.value) == (
            "argument 'layer_id': failed to extract enum LayerArg ('Id | Name')\n"
            "- variant Id (LayerArg::Id): 'int' object cannot be converted to 'LayerId'\n"
            "- variant Name (LayerArg::Name): 'int' object cannot be converted to 'str'")
        with pytest.raises(TypeError) as e:
            c.add_shape(M1, Vertex(0, 0))
        assert str(e.value) == "argument 'shape': 'Vertex' object cannot be converted to 'Shape'"
        assert c.get_layers() == []  # nothing was inserted by a refused call

    def test_layer_names(self, tech):
        c = Cell("A")
        with pytest.raises(ValueError) as e:
            c.add_shape("M1", Shape.rect(0, 0, 1, 1))
        assert str(e.value) == ('cannot resolve layer name "M1": attach a Technology first via '
                                "cell.attach_tech(tech) or Cell(name, tech=tech)")
        c.attach_tech(tech)
        with pytest.raises(ValueError) as e:
            c.add_shape("M9", Shape.rect(0, 0, 1, 1))
        assert str(e.value) == 'layer "M9" not found in the attached Technology'
        with pytest.raises(ValueError) as e:
            c.add_shape('q"\n', Shape.rect(0, 0, 1, 1))
        assert str(e.value) == 'layer "q\\"\\n" not found in the attached Technology'
        with pytest.raises(ValueError):
            c.add_shape("m1", Shape.rect(0, 0, 1, 1))  # names are case-sensitive
        assert c.get_layers() == []
        # The name resolves, and the attached rules now check the shape: an
        # M2 square with no M1 around it breaks the enclosure rule.
        with pytest.warns(UserWarning, match=r"^DRC \[e12\] L31:0 ↔ L32:0 "):
            c.add_shape("M2", Shape.rect(0, 0, 1, 1))
        assert layer_pairs(c) == [(32, 0)]

    # Names are quoted as Python's repr shows them, always between double quotes.
    @pytest.mark.parametrize("name, quoted", [
        ("a'b", '"a\'b"'),
        ('a"b\'c', '"a\\"b\'c"'),
        ("nul\x00esc\x1b", '"nul\\x00esc\\x1b"'),
        ("e\u0301\u200b\\", '"e\u0301\\u200b\\\\"'),
    ])
    def test_layer_name_quoting(self, tech, name, quoted):
        c = Cell("A")
        with pytest.raises(ValueError) as e:
            c.add_shape(name, Shape.rect(0, 0, 1, 1))
        assert str(e.value).startswith(f"cannot resolve layer name {quoted}: attach")
        c.attach_tech(tech)
        with pytest.raises(ValueError) as e:
            c.add_shape(name, Shape.rect(0, 0, 1, 1))
        assert str(e.value) == f"layer {quoted} not found in the attached Technology"

    def test_ensure_layer(self):
        c = Cell("A")
        c.ensure_layer(LayerId(7, 1))
        assert layer_pairs(c) == [(7, 1)] and c.get_shapes_on_layer(LayerId(7, 1)) == []
        c.add_shape(LayerId(7, 1), Shape.rect(0, 0, 1, 1))
        c.ensure_layer(LayerId(7, 1))  # an existing layer keeps its shapes
        assert len(c.get_shapes_on_layer(LayerId(7, 1))) == 1
        with pytest.raises(TypeError):
            c.ensure_layer("M1")  # a plain LayerId parameter, not a layer name

    def test_docstrings_and_signatures(self):
        assert str(inspect.signature(Cell)) == "(name, tech=None)"
        assert str(inspect.signature(Cell.add_shape)) == "(self, /, layer_id, shape, check=None)"
        assert Cell.add_shape.__doc__.startswith(
            "Adds a shape. When a technology is attached and `check` is left unset (or explicitly `True`), runs "
            "DRC before + after and emits a Python `UserWarning` for each violation the new shape introduces.\n\n"
            "Pass `check=False` for the bulk-load path")
        assert Cell.auto_check.__doc__.startswith("Toggles automatic DRC checking for `add_shape`.")
        assert Cell.min_width.__doc__.startswith("Largest `MinWidth` rule (DBU) for `layer`, pulled from the")
        assert Cell.detach_tech.__doc__ == "Remove the bound technology; future `add_shape` calls skip DRC checks."
        assert Cell.ensure_layer.__doc__.startswith(
            "Ensures a layer with `layer_id` exists in the cell (empty if new).\n\n")
        assert Cell.add_instance.__doc__.startswith("Add an instance to the cell.\n\n")
        assert "_inner" in Cell.add_instance.__doc__
        assert Cell.get_layers.__doc__ is None
        assert str(inspect.signature(Library.copy_cell_from)) == "(self, /, other, cell_id)"
        assert Library.create_cell.__doc__ == (
            "Create a new empty cell and register it in the library. Returns the cell's ID.")
        assert Library.layer_id_by_name.__doc__ == (
            "Look up the `LayerId` for a layer by its human-readable name.\n\n"
            "Returns `None` if no technology is attached or the name is not found.")
        assert Library.with_technology.__doc__.startswith(
            "Create a new Library with an associated technology.\n\n")
        assert Instance.name.__doc__ == "The instance name."
        assert Instance.y.__doc__ == "Y component of the instance's translation offset (DBU)."
        assert str(inspect.signature(Instance)) == "(name, cell_id, x, y, orientation)"
        assert str(inspect.signature(Design)) == "(tech, lib)"


class TestInstance:
    def test_attributes(self):
        i = Instance("u1", CellId(3), -5, 2**31 - 1, Orientation.MX90)
        assert (i.name, i.x, i.y) == ("u1", -5, 2**31 - 1)
        with pytest.raises(AttributeError):
            i.x = 1

    def test_argument_kinds(self):
        with pytest.raises(TypeError) as e:
            Instance("u", 3, 0, 0, Orientation.R0)
        assert str(e.value) == "argument 'cell_id': 'int' object cannot be converted to 'CellId'"
        with pytest.raises(TypeError) as e:
            Instance("u", CellId(3), 0, 0, 1)
        assert str(e.value) == "argument 'orientation': 'int' object cannot be converted to 'Orientation'"
        with pytest.raises(OverflowError):
            Instance("u", CellId(3), 2**31, 0, Orientation.R0)


class Wrapper:
    """Like the package-level library class: the engine Library sits in `_inner`."""

    def __init__(self, lib):
        self._inner = lib


class TestAddInstance:
    def test_library_or_wrapper(self, capfd):
        lib = Library("L")
        child = lib.create_cell("C")
        top = Cell("T")
        top.add_instance(Instance("u1", child, 0, 0, Orientation.R0), lib)
        top.add_instance(Instance("u2", child, 10, 0, Orientation.R90), Wrapper(lib))
        top.add_instance(instance=Instance("u3", child, 0, 0, Orientation.R0), library=lib)
        assert capfd.readouterr().err == ""
        tid = lib.add_cell(top)
        probe = stored(lib, tid)
        assert probe.get_id_by_name("C") is not None and probe.get_id_by_name("T") is not None

    @pytest.mark.parametrize("bad, kind", [(5, "int"), (Wrapper(5), "Wrapper"), (Cell("x"), "Cell")])
    def test_not_a_library(self, bad, kind):
        c = Cell("T")
        with pytest.raises(TypeError) as e:
            c.add_instance(Instance("u", CellId(0), 0, 0, Orientation.R0), bad)
        assert str(e.value) == f"argument 'library': '{kind}' object cannot be converted to 'Library'"

    def test_wrapper_reaching_back_into_the_cell_is_refused(self):
        lib = Library("L")
        child = lib.create_cell("C")
        top = Cell("T")

        class Sneaky:
            @property
            def _inner(self):
                top.auto_check  # reads the cell that add_instance is changing
                return lib

        with pytest.raises(RuntimeError) as e:
            top.add_instance(Instance("u", child, 0, 0, Orientation.R0), Sneaky())
        assert str(e.value) == "Already mutably borrowed"
        tid = lib.add_cell(top)
        assert stored(lib, tid).get_id_by_name("C") is None  # no instance was added

    def test_unknown_cell_warns_and_keeps_the_instance(self, capfd):
        lib = Library("L")
        top = Cell("T")
        top.add_instance(Instance("u", CellId(42), 0, 0, Orientation.R0), lib)
        assert capfd.readouterr().err == "Warning: Instance refers to unknown CellId Id(42)\n"
        # The instance was kept: copying the cell copies it again, which
        # warns again (the child is still unknown).
        tid = lib.add_cell(top)
        assert capfd.readouterr().err == ""
        stored(lib, tid)
        assert capfd.readouterr().err == "Warning: Instance refers to unknown CellId Id(42)\n"


class TestLibrary:
    def test_create_and_look_up(self):
        lib = Library("L")
        cid = lib.create_cell("A")
        assert type(cid) is CellId
        assert type(lib.get_id_by_name("A")) is CellId
        assert lib.get_id_by_name("nope") is None
        assert lib.get_cell_by_name("nope") is None
        got = lib.get_cell_by_name("A")
        assert type(got) is Cell and got.auto_check is False and got.has_tech is False
        assert got.get_layers() == []

    def test_get_cell_by_name_is_a_copy_with_the_library_technology(self, tech):
        lib = Library.with_technology("L", tech)
        c = Cell("A")
        c.add_shape(M1, Shape.rect(0, 0, 10, 10))
        lib.add_cell(c)
        got = lib.get_cell_by_name("A")
        assert got.has_tech and got.auto_check is False and got.min_width(M1) == 100
        got.add_shape(M1, Shape.rect(50, 50, 60, 60))
        got.add_shape("M2", Shape.rect(0, 0, 1, 1))
        assert corners(lib.get_cell_by_name("A").get_shapes_on_layer(M1)) == [(0, 0, 10, 10)]
        assert layer_pairs(lib.get_cell_by_name("A")) == [(31, 0)]

    def test_add_cell_stores_a_copy(self):
        lib = Library("L")
        c = Cell("A", Technology())
        c.add_shape(M1, Shape.rect(0, 0, 1, 1))
        lib.add_cell(c)
        c.add_shape(M1, Shape.rect(5, 5, 6, 6))
        got = lib.get_cell_by_name("A")
        assert len(got.get_shapes_on_layer(M1)) == 1
        assert got.has_tech is False  # the cell's technology is not stored

    def test_add_cell_replaces_a_fetched_cell_under_its_identifier(self):
        lib = Library("L")
        first = Cell("A")
        first.add_shape(M1, Shape.rect(0, 0, 1, 1))
        aid = lib.add_cell(first)
        c = lib.get_cell_by_name("A")
        c.add_shape(M1, Shape.rect(5, 5, 6, 6))
        lib.add_cell(c)
        # The identifier handed out first now holds the changed cell.
        assert len(stored(lib, aid).get_cell_by_name("A").get_shapes_on_layer(M1)) == 2

    def test_created_cells_are_stored_anew(self):
        lib = Library("L")
        aid = lib.create_cell("A")
        c = lib.get_cell_by_name("A")
        c.add_shape(M1, Shape.rect(5, 5, 6, 6))
        new_id = lib.add_cell(c)
        # The old identifier still holds the empty cell; the name points at the new one.
        assert stored(lib, aid).get_cell_by_name("A").get_layers() == []
        assert layer_pairs(stored(lib, new_id).get_cell_by_name("A")) == [(31, 0)]
        assert layer_pairs(lib.get_cell_by_name("A")) == [(31, 0)]

    def test_add_cell_into_another_library_keeps_the_identifier(self):
        lib, lib2 = Library("L"), Library("L2")
        a = Cell("A")
        a.add_shape(M1, Shape.rect(0, 0, 1, 1))
        lib.add_cell(a)  # the first identifier of lib
        xid = lib2.create_cell("X")  # the first identifier of lib2
        lib2.add_cell(lib.get_cell_by_name("A"))
        probe = stored(lib2, xid)
        assert probe.get_id_by_name("X") is None and probe.get_id_by_name("A") is not None

    def test_technology(self, tech):
        lib = Library("L")
        assert lib.layer_id_by_name("M1") is None
        lib.set_technology(tech)
        lid = lib.layer_id_by_name("M2")
        assert (lid.layer, lid.datatype) == (32, 0)
        assert lib.layer_id_by_name("nope") is None
        # The library holds a copy.
        tech.add_layer_def(LayerId(50), "M5", LayerStyle(0, 0, 0, True, FillStyle.Solid, "M5"))
        assert lib.layer_id_by_name("M5") is None
        assert Library.with_technology("W", tech).layer_id_by_name("M5").layer == 50

    def test_create_cell_name_must_be_str(self):
        with pytest.raises(TypeError) as e:
            Library("L").create_cell(5)
        assert str(e.value) == "argument 'name': 'int' object cannot be converted to 'str'"


def hierarchy():
    """Library with C (one shape), B (instances C twice) and A (instances B)."""
    lib = Library("src")
    c = Cell("C")
    c.add_shape(M1, Shape.rect(0, 0, 10, 10))
    cid = lib.add_cell(c)
    b = Cell("B")
    b.add_shape(M2, Shape.rect(0, 0, 5, 5))
    b.add_instance(Instance("c1", cid, 0, 0, Orientation.R0), lib)
    b.add_instance(Instance("c2", cid, 100, 0, Orientation.R90), lib)
    bid = lib.add_cell(b)
    a = Cell("A")
    a.add_instance(Instance("b1", bid, 0, 0, Orientation.MX), lib)
    aid = lib.add_cell(a)
    return lib, aid


class TestCopyCellFrom:
    def test_copies_the_hierarchy(self):
        src, aid = hierarchy()
        dst = Library("dst")
        got = dst.copy_cell_from(src, aid)
        assert type(got) is CellId
        for name in ("A", "B", "C"):
            assert dst.get_id_by_name(name) is not None
        assert corners(dst.get_cell_by_name("C").get_shapes_on_layer(M1)) == [(0, 0, 10, 10)]
        assert corners(dst.get_cell_by_name("B").get_shapes_on_layer(M2)) == [(0, 0, 5, 5)]
        assert dst.get_cell_by_name("A").get_layers() == []

    def test_second_copy_copies_nothing(self):
        src, aid = hierarchy()
        dst = Library("dst")
        dst.copy_cell_from(src, aid)
        changed = src.get_cell_by_name("C")
        changed.add_shape(M1, Shape.rect(50, 50, 60, 60))
        src.add_cell(changed)
        again = dst.copy_cell_from(src, aid)
        assert corners(dst.get_cell_by_name("C").get_shapes_on_layer(M1)) == [(0, 0, 10, 10)]
        assert stored(dst, again).get_id_by_name("A") is not None

    def test_matches_by_name(self):
        src, aid = hierarchy()
        dst = Library("dst")
        mine = Cell("C")
        mine.add_shape(M2, Shape.rect(1, 1, 2, 2))
        dst.add_cell(mine)
        dst.copy_cell_from(src, aid)
        assert layer_pairs(dst.get_cell_by_name("C")) == [(32, 0)]

    def test_missing_cell_copies_nothing(self):
        src, _ = hierarchy()
        dst = Library("dst")
        got = dst.copy_cell_from(src, CellId(999))
        assert type(got) is CellId
        assert dst.get_id_by_name("A") is None and dst.get_id_by_name("C") is None

    def test_self_copy_is_refused_and_changes_nothing(self):
        lib, aid = hierarchy()
        with pytest.raises(RuntimeError) as e:
            lib.copy_cell_from(lib, aid)
        assert str(e.value) == "Already mutably borrowed"
        assert corners(lib.get_cell_by_name("C").get_shapes_on_layer(M1)) == [(0, 0, 10, 10)]
        # The library is usable afterwards: the refused call released its access.
        lib.create_cell("D")
        assert lib.get_id_by_name("D") is not None

    def test_other_must_be_a_library(self):
        with pytest.raises(TypeError) as e:
            Library("x").copy_cell_from(Wrapper(Library("y")), CellId(0))
        assert str(e.value) == "argument 'other': 'Wrapper' object cannot be converted to 'Library'"


class TestDesign:
    def test_construct_copies_its_inputs(self, tech, tmp_path):
        # What a design holds shows in the file it writes: the library and
        # technology as they were at construction, whatever happens to the
        # originals afterwards.
        lib = Library("L")
        lib.create_cell("A")
        d = Design(lib=lib, tech=tech)
        assert type(d) is Design
        lib.create_cell("B")  # the inputs stay usable and apart from the design
        tech.dbu_per_um = 2000
        write_gds_file(d, str(tmp_path / "d.gds"))
        back, dbu = read_gds_file(str(tmp_path / "d.gds"))
        assert dbu == 1000
        assert back.get_id_by_name("A") is not None and back.get_id_by_name("B") is None

    def test_argument_order(self, tech):
        with pytest.raises(TypeError) as e:
            Design(Library("L"), tech)
        assert str(e.value) == "argument 'tech': 'Library' object cannot be converted to 'Technology'"
