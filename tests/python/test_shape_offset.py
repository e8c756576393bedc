"""Shape.offset as a script sees it: rectangles stay exact, polygons are
rounded outward (away from the centroid), paths and collapsed shapes give
nothing."""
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


def rotation_free(points):
    """The vertex cycle started at its smallest point (offset results may
    start anywhere on the outline)."""
    i = points.index(min(points))
    return points[i:] + points[:i]


@pytest.mark.parametrize(
    "amount, corner",
    [
        # The legs move to x = -d and y = -d, the hypotenuse to
        # x + y = 100 + d*sqrt(2); the acute corners (45 degrees, mitred) land
        # at 100 + d + d*sqrt(2), rounded away from the centroid.
        (10, 125),  # 124.142...
        (3, 108),  # 107.243...
        (-10, 76),  # 75.857...: inward, the corner moves toward the centroid and rounds back out
    ],
)
def test_polygon_offset_is_the_mitred_outline_rounded_outward(amount, corner):
    tri = Shape.polygon([Vertex(0, 0), Vertex(100, 0), Vertex(0, 100)])
    (out,) = tri.offset(amount)
    assert out.is_polygon()
    d = -amount
    assert rotation_free([(v.x, v.y) for v in out.get_polygon().vertices]) == [(d, d), (corner, d), (d, corner)]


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
