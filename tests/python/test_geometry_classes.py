"""Vertex, Rectangle, Polygon, Path, Shape, LayerId and CellId as a script sees them."""
import pytest

from qel_zun._core import CellId, EndStyle, LayerId, Path, Polygon, Rectangle, Shape, Vertex


def xy(v):
    return (v.x, v.y)


def xys(vs):
    return [xy(v) for v in vs]


class TestVertex:
    @pytest.mark.parametrize("x, y", [(0, 0), (3, -4), (-2**31, 2**31 - 1)])
    def test_coordinates(self, x, y):
        assert xy(Vertex(x, y)) == (x, y)

    def test_read_only(self):
        v = Vertex(1, 2)
        with pytest.raises(AttributeError):
            v.x = 5
        assert v.x == 1


class TestShapeKinds:
    @pytest.mark.parametrize("make, kind", [
        (lambda: Shape.rect(0, 0, 10, 20), "rectangle"),
        (lambda: Shape.rectangle(Vertex(0, 0), Vertex(10, 20)), "rectangle"),
        (lambda: Shape.polygon([Vertex(0, 0)]), "polygon"),
        (lambda: Shape.polygon([]), "polygon"),
        (lambda: Shape.path([Vertex(0, 0), Vertex(10, 0)], 2, EndStyle.Butt), "path"),
    ])
    def test_kind_queries(self, make, kind):
        s = make()
        assert (s.is_rectangle(), s.is_polygon(), s.is_path()) == (
            kind == "rectangle", kind == "polygon", kind == "path")
        got = {"rectangle": s.get_rectangle(), "polygon": s.get_polygon(), "path": s.get_path()}
        for k, value in got.items():
            if k == kind:
                assert type(value) is {"rectangle": Rectangle, "polygon": Polygon, "path": Path}[k]
            else:
                assert value is None

    def test_rectangle_corners_kept_as_given(self):
        r = Shape.rect(10, 10, 0, 0).get_rectangle()
        assert xy(r.lower_left) == (10, 10) and xy(r.upper_right) == (0, 0)
        r = Shape.rectangle(Vertex(5, -1), Vertex(-5, 1)).get_rectangle()
        assert xy(r.lower_left) == (5, -1) and xy(r.upper_right) == (-5, 1)

    def test_polygon_kept_as_given(self):
        pts = [Vertex(0, 0), Vertex(5, 0), Vertex(10, 0), Vertex(10, 10), Vertex(0, 10), Vertex(0, 10)]
        assert xys(Shape.polygon(pts).get_polygon().vertices) == xys(pts)
        assert xys(Shape.polygon([Vertex(0, 0)]).get_polygon().vertices) == [(0, 0)]

    @pytest.mark.parametrize("style", [EndStyle.Butt, EndStyle.Round, EndStyle.Square])
    def test_path_fields(self, style):
        p = Shape.path([Vertex(0, 0), Vertex(100, 0), Vertex(100, 50)], 10, style).get_path()
        assert xys(p.vertices) == [(0, 0), (100, 0), (100, 50)]
        assert p.width == 10
        assert p.endstyle == style and int(p.endstyle) == int(style)

    def test_path_width_range(self):
        # A width is a size: 0 up to the largest i32; a negative one is refused (it was measured as its magnitude).
        assert Shape.path([], 0, EndStyle.Butt).get_path().width == 0
        assert Shape.path([], 2**31 - 1, EndStyle.Butt).get_path().width == 2**31 - 1
        for width in (-1, -2**31):
            with pytest.raises(ValueError, match="^argument 'width': a path width must not be negative"):
                Shape.path([], width, EndStyle.Butt)
        with pytest.raises(OverflowError):
            Shape.path([], 2**31, EndStyle.Butt)


class TestValueSemantics:
    def test_getters_return_new_objects(self):
        s = Shape.rect(0, 0, 1, 1)
        assert s.get_rectangle() is not s.get_rectangle()
        r = s.get_rectangle()
        assert r.lower_left is not r.lower_left
        p = Shape.path([Vertex(0, 0), Vertex(10, 0)], 2, EndStyle.Square).get_path()
        assert p.endstyle == EndStyle.Square and p.endstyle is not EndStyle.Square
        assert p.endstyle is not p.endstyle

    def test_returned_lists_are_copies(self):
        poly = Polygon([Vertex(0, 0), Vertex(4, 0), Vertex(0, 4)])
        vs = poly.vertices
        vs.append(Vertex(9, 9))
        vs[0] = Vertex(7, 7)
        assert xys(poly.vertices) == [(0, 0), (4, 0), (0, 4)]
        assert poly.vertices[0] is not poly.vertices[0]

    def test_arguments_are_copied_in(self):
        pts = [Vertex(0, 0), Vertex(4, 0), Vertex(0, 4)]
        s = Shape.polygon(pts)
        pts.append(Vertex(1, 1))
        pts.reverse()
        assert xys(s.get_polygon().vertices) == [(0, 0), (4, 0), (0, 4)]
        assert s.get_polygon().vertices[0] is not pts[-1]

    def test_copies_outlive_their_source(self):
        s = Shape.path([Vertex(1, 2), Vertex(3, 4)], 6, EndStyle.Round)
        p = s.get_path()
        del s
        assert xys(p.vertices) == [(1, 2), (3, 4)] and p.width == 6


class TestPolygon:
    def test_constructor(self):
        p = Polygon(vertices=[Vertex(0, 0), Vertex(20, 0), Vertex(20, 10), Vertex(10, 10), Vertex(10, 20), Vertex(0, 20)])
        assert len(p.vertices) == 6
        assert Polygon([]).vertices == []

    @pytest.mark.parametrize("w, h", [(10, 20), (0, 0), (-3, 5)])
    def test_rect(self, w, h):
        assert xys(Polygon.rect(w, h).vertices) == [(0, 0), (w, 0), (w, h), (0, h)]


class TestIds:
    def test_layer_id(self):
        assert (LayerId(5).layer, LayerId(5).datatype) == (5, 0)
        d = LayerId.drawing(7)
        assert type(d) is LayerId and (d.layer, d.datatype) == (7, 0)
        assert (LayerId(65535, 65535).layer, LayerId(1, 2).datatype) == (65535, 2)

    @pytest.mark.parametrize("args", [(70000, 0), (0, 70000), (-1, 0)])
    def test_layer_id_range(self, args):
        with pytest.raises(OverflowError):
            LayerId(*args)
        with pytest.raises(OverflowError):
            LayerId.drawing(args[0] or args[1])

    @pytest.mark.parametrize("value", [0, 7, 2**32 - 1])
    def test_cell_id(self, value):
        assert type(CellId(value)) is CellId
        assert type(CellId(id=value)) is CellId

    @pytest.mark.parametrize("value", [-1, 2**32, 2**64])
    def test_cell_id_range(self, value):
        with pytest.raises(OverflowError) as e:
            CellId(value)
        assert str(e.value) == "out of range integral type conversion attempted"
