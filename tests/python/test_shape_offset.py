"""Shape.offset as a script sees it: rectangles stay exact, polygons are
rounded outward, paths and collapsed shapes give nothing."""
import inspect

import pytest

from qel_zun._core import EndStyle, Shape, Vertex


def rect_corners(shape):
    r = shape.get_rectangle()
    return (r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y)


@pytest.mark.parametrize(
    "amount, expected",
    [
        (2, [(-2, -2, 12, 12)]),
        (-2, [(2, 2, 8, 8)]),
        (0, [(0, 0, 10, 10)]),
        (-5, []),  # collapses to a line: nothing left
        (-7, []),
    ],
)
def test_rectangle_offset_is_exact(amount, expected):
    out = Shape.rect(0, 0, 10, 10).offset(amount)
    assert all(s.is_rectangle() for s in out)
    assert [rect_corners(s) for s in out] == expected


def test_polygon_offset_encloses_the_true_offset():
    tri = Shape.polygon([Vertex(0, 0), Vertex(100, 0), Vertex(0, 100)])
    out = tri.offset(10)
    assert len(out) == 1 and out[0].is_polygon()
    pts = [(v.x, v.y) for v in out[0].get_polygon().vertices]
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    # The true offset reaches -10 on both axes; rounding outward never cuts in.
    assert min(xs) <= -10 and min(ys) <= -10
    assert max(xs) >= 110 - 1 and max(ys) >= 110 - 1


def test_path_offset_is_empty_and_signature():
    path = Shape.path([Vertex(0, 0), Vertex(10, 0)], 2, EndStyle.Butt)
    assert path.offset(5) == []
    assert str(inspect.signature(Shape.offset)) == "(self, /, amount)"
    assert Shape.offset.__doc__.splitlines()[-1].startswith("A `Rectangle` offsets exactly")


def test_offset_argument_errors():
    with pytest.raises(OverflowError, match="^out of range integral type conversion attempted$"):
        Shape.rect(0, 0, 1, 1).offset(2**31)
    with pytest.raises(TypeError, match="^argument 'amount': "):
        Shape.rect(0, 0, 1, 1).offset(1.5)
