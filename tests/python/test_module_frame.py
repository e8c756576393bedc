"""The module frame: registration, class properties, argument conventions, enums."""
import inspect
import sys
import weakref

import pytest

import qel_zun
from qel_zun import _core

# The module's contents in registration order: 12 functions, then I32_MAX,
# then the 27 classes.
REGISTERED = ["launch_viewer", "check_min_width_morphological", "check_min_width_cell", "read_gds_file",
              "write_gds_file", "load_tech_file", "run_drc", "legalize_polygon", "legalize_cell_layer",
              "rebuild_interaction_cache", "is_legal_placement", "max_legal_translation", "I32_MAX",
              "Vertex", "LayerId", "CellId", "Orientation", "EndStyle",
              "FillStyle", "LayerStyle", "Technology", "Library", "Cell",
              "Rectangle", "Polygon", "Path", "Shape", "Instance", "Gap", "Design",
              "SourceContext", "DrcViolation", "DrcReport", "DrcResult", "LayerDef", "ViaLayer", "ElectricalParameter",
              "DrcRule", "RuleList", "LegalizeConfig"]
CLASSES = REGISTERED[REGISTERED.index("I32_MAX") + 1:]
NO_CONSTRUCTOR = ["Orientation", "EndStyle", "FillStyle", "Rectangle", "Path", "Shape", "Gap",
                  "DrcViolation", "DrcReport", "DrcResult", "LayerDef", "ViaLayer", "ElectricalParameter", "DrcRule", "RuleList"]


def public(names):
    return [n for n in names if not n.startswith("__")]


def sample(name):
    v = _core.Vertex
    return {
        "Vertex": lambda: v(1, 2),
        "LayerId": lambda: _core.LayerId(1, 2),
        "CellId": lambda: _core.CellId(3),
        "Orientation": lambda: _core.Orientation.MX,
        "EndStyle": lambda: _core.EndStyle.Round,
        "Rectangle": lambda: _core.Shape.rect(0, 0, 1, 1).get_rectangle(),
        "Polygon": lambda: _core.Polygon([v(0, 0), v(1, 0), v(0, 1)]),
        "Path": lambda: _core.Shape.path([v(0, 0), v(5, 0)], 2, _core.EndStyle.Butt).get_path(),
        "Shape": lambda: _core.Shape.rect(0, 0, 1, 1),
        "FillStyle": lambda: _core.FillStyle.Diagonal,
        "LayerStyle": lambda: _core.LayerStyle(1, 2, 3, True, _core.FillStyle.Solid, "s"),
        "Technology": lambda: _core.Technology(),
        "LayerDef": lambda: _tech_with_layer().layers[0],
        "ViaLayer": lambda: _via_layer(),
        "ElectricalParameter": lambda: _electrical_parameter(),
        "DrcRule": lambda: _core.DrcRule.min_width("w", _core.LayerId(1), 5),
        "RuleList": lambda: _core.Technology().active_rules,
        "Library": lambda: _core.Library("L"),
        "Cell": lambda: _core.Cell("C"),
        "Instance": lambda: _core.Instance("u", _core.CellId(0), 0, 0, _core.Orientation.R0),
        "Gap": lambda: _core.Gap.from_drc(0),
        "Design": lambda: _core.Design(_core.Technology(), _core.Library("L")),
        "SourceContext": lambda: _core.SourceContext("a.py", 3, 1, "x = 1"),
        "DrcViolation": lambda: _narrow_cell_report()[0],
        "DrcReport": lambda: _narrow_cell_report(),
        "DrcResult": lambda: _core.run_drc(_core.Cell("C"), _core.Technology()),
        "LegalizeConfig": lambda: _core.LegalizeConfig(8, 2),
    }[name]()


def _narrow_cell_report():
    cell = _core.Cell("C")
    cell.add_shape(_core.LayerId(1), _core.Shape.rect(0, 0, 50, 1000), check=False)
    return _core.check_min_width_cell(cell, _core.LayerId(1), 100)


def _tech_with_layer():
    t = _core.Technology()
    t.add_layer_def(_core.LayerId(1), "A", _core.LayerStyle(1, 2, 3, True, _core.FillStyle.Solid, "A"))
    return t


def _demo_tech():
    # Only a technology file defines vias and electrical parameters.
    from pathlib import Path
    return _core.load_tech_file(str(Path(__file__).resolve().parents[2] / "examples/tech/demo.tf"))


def _via_layer():
    return _demo_tech().via_layers[0]


def _electrical_parameter():
    return _demo_tech().electrical_parameters[0]


class TestRegistration:
    def test_contents_and_order(self):
        assert public(vars(_core)) == REGISTERED
        assert public(dir(_core)) == sorted(REGISTERED)

    def test_kinds(self):
        functions = REGISTERED[:REGISTERED.index("I32_MAX")]
        assert len(functions) == 12 and len(CLASSES) == 27
        for name in functions:
            assert type(getattr(_core, name)) is type(len), name  # builtin_function_or_method
        for name in CLASSES:
            assert isinstance(getattr(_core, name), type), name
        assert "PyRuleListIter" not in vars(_core)

    def test_module_identity(self):
        assert _core.__doc__ == ""
        assert _core.__name__ == "qel_zun._core"
        assert _core.I32_MAX == 2147483647 and type(_core.I32_MAX) is int

    def test_second_import_returns_same_module(self):
        saved = sys.modules.pop("qel_zun._core")
        try:
            import importlib
            again = importlib.import_module("qel_zun._core")
            assert again is saved
        finally:
            sys.modules["qel_zun._core"] = saved

    def test_second_interpreter_refused(self):
        subinterpreters = pytest.importorskip("_xxsubinterpreters")
        interp = subinterpreters.create()
        try:
            with pytest.raises(subinterpreters.RunFailedError, match="ImportError"):
                subinterpreters.run_string(interp, "import qel_zun._core")
        finally:
            subinterpreters.destroy(interp)
        assert _core.Vertex(1, 2).x == 1  # the first interpreter is unaffected

    def test_internal_error_class(self):
        err = qel_zun.InternalError
        assert err.__bases__ == (BaseException,)
        assert not issubclass(err, Exception)
        assert err.__module__ == "qel_zun._core" and err.__name__ == "InternalError"
        assert "InternalError" not in dir(_core)


@pytest.mark.parametrize("name", CLASSES)
class TestClassShape:
    def test_plain_final_class(self, name):
        cls = getattr(_core, name)
        assert cls.__bases__ == (object,)
        assert cls.__module__ == "qel_zun._core" and cls.__qualname__ == name
        with pytest.raises(TypeError, match="is not an acceptable base type"):
            type("Sub", (cls,), {})

    def test_no_dict_no_weakref(self, name):
        obj = sample(name)
        assert type(obj).__name__ == name
        assert not hasattr(obj, "__dict__")
        with pytest.raises(AttributeError):
            obj.extra = 1
        with pytest.raises(TypeError):
            weakref.ref(obj)

    def test_copy_and_pickle_refused(self, name):
        import copy
        import pickle
        obj = sample(name)
        for attempt in (lambda: copy.copy(obj), lambda: copy.deepcopy(obj), lambda: pickle.dumps(obj)):
            with pytest.raises(TypeError):
                attempt()
        with pytest.raises(TypeError):
            object.__new__(type(obj))

    def test_default_identity_semantics(self, name):
        if name in ("Orientation", "EndStyle", "FillStyle"):
            pytest.skip("enumerations define equality")
        a, b = sample(name), sample(name)
        assert a == a and a != b
        assert hash(a) == hash(a)


@pytest.mark.parametrize("name", NO_CONSTRUCTOR)
def test_no_constructor(name):
    with pytest.raises(TypeError) as e:
        getattr(_core, name)()
    assert str(e.value) == f"No constructor defined for {name}"


class TestEnumerations:
    @pytest.mark.parametrize("cls, members", [
        ("Orientation", ["R0", "R90", "R180", "R270", "MX", "MX90", "MX180", "MX270"]),
        ("EndStyle", ["Butt", "Round", "Square"]),
    ])
    def test_members(self, cls, members):
        enum = getattr(_core, cls)
        for ordinal, name in enumerate(members):
            m = getattr(enum, name)
            assert m is getattr(enum, name)
            assert type(m) is enum
            assert int(m) == ordinal
            assert repr(m) == str(m) == f"{cls}.{name}"
            assert m == ordinal and ordinal == m and not (m != ordinal)
            assert m != ordinal + 1
            for other_ordinal, other in enumerate(members):
                assert (m == getattr(enum, other)) == (ordinal == other_ordinal)

    def test_equality_with_other_kinds(self):
        o, e = _core.Orientation.R90, _core.EndStyle.Round
        assert o.__eq__(e) is NotImplemented and not (o == e) and o != e
        assert o.__eq__("R90") is NotImplemented and o != "R90"
        assert o.__eq__(1.0) is NotImplemented
        assert o != 2**80  # an int outside the ordinal range is simply unequal

    @pytest.mark.parametrize("op", ["__lt__", "__le__", "__gt__", "__ge__"])
    def test_no_ordering(self, op):
        r0, r90 = _core.Orientation.R0, _core.Orientation.R90
        assert getattr(r0, op)(r90) is NotImplemented
        assert getattr(r0, op)(1) is NotImplemented
        with pytest.raises(TypeError):
            r0 < r90

    def test_unhashable(self):
        with pytest.raises(TypeError, match="unhashable"):
            hash(_core.EndStyle.Butt)
        with pytest.raises(TypeError):
            {_core.Orientation.R0}

    def test_members_cannot_be_rebound(self):
        with pytest.raises(TypeError):
            _core.EndStyle.Butt = _core.EndStyle.Round
        assert int(_core.EndStyle.Butt) == 0

    def test_enum_parameters_take_only_members(self):
        v = [_core.Vertex(0, 0), _core.Vertex(1, 0)]
        with pytest.raises(TypeError) as e:
            _core.Shape.path(v, 1, 2)
        assert str(e.value) == "argument 'end_style': 'int' object cannot be converted to 'EndStyle'"
        with pytest.raises(TypeError) as e:
            _core.Shape.path(v, 1, _core.Orientation.R0)
        assert str(e.value) == "argument 'end_style': 'Orientation' object cannot be converted to 'EndStyle'"


V = _core.Vertex


class TestCallShape:
    @pytest.mark.parametrize("call, message", [
        (lambda: V(1), "Vertex.__new__() missing 1 required positional argument: 'y'"),
        (lambda: V(), "Vertex.__new__() missing 2 required positional arguments: 'x' and 'y'"),
        (lambda: _core.Shape.rect(1), "Shape.rect() missing 3 required positional arguments: 'y1', 'x2' and 'y2'"),
        (lambda: V(1, 2, 3), "Vertex.__new__() takes 2 positional arguments but 3 were given"),
        (lambda: _core.LayerId(1, 2, 3), "LayerId.__new__() takes from 1 to 2 positional arguments but 3 were given"),
        (lambda: _core.LayerId.drawing(1, 2), "LayerId.drawing() takes 1 positional argument but 2 were given"),
        (lambda: _core.Shape.rect(0, 0, 1, 1).is_path(1), "Shape.is_path() takes 0 positional arguments but 1 was given"),
        (lambda: V(1, z=2), "Vertex.__new__() got an unexpected keyword argument 'z'"),
        (lambda: V(1, x=2), "Vertex.__new__() got multiple values for argument 'x'"),
        (lambda: _core.Shape.polygon(points=[], extra=1), "Shape.polygon() got an unexpected keyword argument 'extra'"),
        (lambda: _core.Polygon.rect(1, w=2), "Polygon.rect() got multiple values for argument 'w'"),
    ])
    def test_messages(self, call, message):
        with pytest.raises(TypeError) as e:
            call()
        assert str(e.value) == message

    def test_keywords_work_like_positions(self):
        assert (V(y=2, x=1).x, V(y=2, x=1).y) == (1, 2)
        lid = _core.LayerId(datatype=3, layer=4)
        assert (lid.layer, lid.datatype) == (4, 3)
        r = _core.Shape.rect(x1=1, y1=2, x2=3, y2=4).get_rectangle()
        assert (r.upper_right.x, r.upper_right.y) == (3, 4)
        s = _core.Shape.path(end_style=_core.EndStyle.Round, width=4, points=[V(0, 0)])
        assert s.get_path().width == 4


class Index:
    """An int-like object (has __index__ only)."""

    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class TestConversions:
    def test_float_refused_with_prefix_and_cause(self):
        with pytest.raises(TypeError) as e:
            V(1.5, 2)
        assert str(e.value) == "argument 'x': 'float' object cannot be interpreted as an integer"
        assert type(e.value.__cause__) is TypeError
        assert str(e.value.__cause__) == "'float' object cannot be interpreted as an integer"

    @pytest.mark.parametrize("call", [
        lambda: V(2**31, 0), lambda: V(0, -2**31 - 1), lambda: _core.LayerId(70000, 0),
        lambda: _core.LayerId(1, -1), lambda: _core.CellId(-1), lambda: _core.CellId(2**32),
        lambda: _core.Polygon.rect(2**100, 1),
    ])
    def test_out_of_range_is_overflow_without_prefix(self, call):
        with pytest.raises(OverflowError) as e:
            call()
        assert str(e.value) == "out of range integral type conversion attempted"

    def test_index_objects_and_range_limits_accepted(self):
        v = V(Index(-2**31), Index(2**31 - 1))
        assert (v.x, v.y) == (-2**31, 2**31 - 1)
        assert _core.LayerId(65535, 65535).datatype == 65535
        _core.CellId(0), _core.CellId(2**32 - 1)

    @pytest.mark.parametrize("value, kind", [("1", "str"), (None, "NoneType"), (1.0, "float")])
    def test_non_integers_refused(self, value, kind):
        with pytest.raises(TypeError) as e:
            _core.LayerId(1, value)
        assert str(e.value) == f"argument 'datatype': '{kind}' object cannot be interpreted as an integer"

    def test_exact_class_required(self):
        with pytest.raises(TypeError) as e:
            _core.Shape.rectangle(V(0, 0), _core.LayerId(1))
        assert str(e.value) == "argument 'p2': 'LayerId' object cannot be converted to 'Vertex'"
        assert str(e.value.__cause__) == "'LayerId' object cannot be converted to 'Vertex'"

    def test_str_refused_as_sequence(self):
        with pytest.raises(TypeError) as e:
            _core.Shape.polygon("abc")
        assert str(e.value).startswith("argument 'points': ")
        assert "str" in str(e.value) and "sequence" in str(e.value)

    def test_sequences_convert_every_element(self):
        pts = (V(0, 0), V(4, 0), V(4, 4))
        assert len(_core.Shape.polygon(pts).get_polygon().vertices) == 3  # tuples are sequences
        with pytest.raises(TypeError) as e:
            _core.Polygon([V(0, 0), (1, 2)])
        assert str(e.value) == "argument 'vertices': 'tuple' object cannot be converted to 'Vertex'"
        with pytest.raises(TypeError) as e:
            _core.Polygon(5)
        assert str(e.value) == "argument 'vertices': 'int' object cannot be converted to 'Sequence'"
        with pytest.raises(TypeError):
            _core.Polygon({V(0, 0)})  # a set is not a sequence

    def test_bool_counts_as_int_but_int_not_as_bool(self):
        # bool subclasses int, so it is taken where an int is; the reverse
        # is refused: an int is no answer to a yes/no parameter.
        v = V(True, False)
        assert (v.x, v.y) == (1, 0) and type(v.x) is int
        cell = _core.Cell("c")
        with pytest.raises(TypeError) as e:
            cell.add_shape(_core.LayerId(1), _core.Shape.rect(0, 0, 1, 1), check=1)
        assert str(e.value) == "argument 'check': 'int' object cannot be converted to 'bool'"


def sig(obj):
    return str(inspect.signature(obj))


class TestTextSignatures:
    @pytest.mark.parametrize("obj, text", [
        (_core.Vertex, "(x, y)"),
        (_core.LayerId, "(layer, datatype=0)"),
        (_core.CellId, "(id)"),
        (_core.Polygon, "(vertices)"),
        (_core.Polygon.rect, "(w, h)"),
        (_core.LayerId.drawing, "(layer)"),
        (_core.Shape.rectangle, "(p1, p2)"),
        (_core.Shape.rect, "(x1, y1, x2, y2)"),
        (_core.Shape.polygon, "(points)"),
        (_core.Shape.path, "(points, width, end_style)"),
        (_core.Shape.is_rectangle, "(self, /)"),
        (_core.Shape.rect(0, 0, 1, 1).get_polygon, "()"),
    ])
    def test_signature(self, obj, text):
        assert sig(obj) == text

    def test_every_method_has_a_signature(self):
        for name in CLASSES:
            cls = getattr(_core, name)
            for attr, value in vars(cls).items():
                if callable(value) and not attr.startswith("__"):
                    inspect.signature(getattr(cls, attr))  # raises ValueError if missing

    def test_docstrings(self):
        assert _core.Vertex.__doc__ == "Represents a 2D point with integer coordinates."
        assert _core.LayerId.drawing.__doc__ == (
            'Convenience constructor for the default "drawing" purpose (datatype=0).')
        assert _core.Shape.rect.__doc__ == (
            "Convenience constructor: rectangle from corner coordinates `(x1, y1, x2, y2)`. "
            "Equivalent to `Shape.rectangle(Vertex(x1, y1), Vertex(x2, y2))`.")
        assert _core.Polygon.rect.__doc__.startswith(
            "CCW axis-aligned rectangle of width `w` and height `h`, with the lower-left corner at the local origin.")
        assert _core.Polygon.rect.__doc__.endswith("translates this footprint by its `position`.")
        assert _core.Shape.is_path.__doc__ is None  # methods without a body carry only the signature


class TestStub:
    """python/qel_zun/_core.pyi describes exactly what the module has."""

    def parse(self):
        import ast
        from pathlib import Path
        tree = ast.parse((Path(qel_zun.__file__).parent / "_core.pyi").read_text())
        top, members = [], {}
        for node in tree.body:
            if isinstance(node, ast.ClassDef):
                top.append(node.name)
                members[node.name] = {
                    (n.name if isinstance(n, ast.FunctionDef) else n.target.id)
                    for n in node.body if isinstance(n, (ast.FunctionDef, ast.AnnAssign))}
            elif isinstance(node, ast.AnnAssign):
                top.append(node.target.id)
            elif isinstance(node, ast.FunctionDef):
                top.append(node.name)
        return top, members

    def test_module_names(self):
        top, _ = self.parse()
        assert top == REGISTERED

    @pytest.mark.parametrize("name", CLASSES)
    def test_class_members(self, name):
        _, members = self.parse()
        runtime = {n for n in vars(getattr(_core, name)) if not n.startswith("__")}
        stubbed = {n for n in members[name] if not n.startswith("__")}
        assert stubbed == runtime

    def test_stubtest_is_silent(self, tmp_path):
        """mypy's stubtest compares the stubs with the imported runtime: every
        name, signature and kind. It runs in a child so its import of the
        package and its cache stay out of this process and the source tree."""
        import os
        import subprocess
        from pathlib import Path
        pytest.importorskip("mypy.stubtest")
        package_root = str(Path(qel_zun.__file__).resolve().parents[1])
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(
            [package_root] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]))
        run = subprocess.run([sys.executable, "-m", "mypy.stubtest", "qel_zun"],
                             cwd=tmp_path, env=env, capture_output=True, text=True, timeout=600)
        assert run.returncode == 0, run.stdout + run.stderr
        assert "Success: no issues found" in run.stdout

    def test_readme_examples_type_check(self, tmp_path):
        """The README's Python blocks, read as one script in order, pass
        `mypy --strict` against the stubs."""
        import os
        import re
        import subprocess
        from pathlib import Path
        pytest.importorskip("mypy")
        readme = Path(__file__).resolve().parents[2] / "README.md"
        blocks = re.findall(r"```python\n(.*?)```", readme.read_text(), re.S)
        assert blocks
        script = tmp_path / "readme_examples.py"
        script.write_text("".join(blocks))
        package_root = str(Path(qel_zun.__file__).resolve().parents[1])
        env = dict(os.environ, PYTHONPATH=package_root)
        run = subprocess.run([sys.executable, "-m", "mypy", "--strict", script.name],
                             cwd=tmp_path, env=env, capture_output=True, text=True, timeout=600)
        assert run.returncode == 0, run.stdout + run.stderr
