"""Shape.offset of polygons with thousands of vertices (filled in tiles by the
engine) against gdstk.offset with the same mitre limit: the same pieces and
holes, each result within two units of the other (our vertices round away
from the centroid, gdstk's to the nearest unit)."""
import math
import random

import pytest

from qel_zun._core import Shape, Vertex

gdstk = pytest.importorskip("gdstk")
kdb = pytest.importorskip("klayout.db")

# Corners sharper than pi/32 are bevelled: gdstk's mitre limit in
# multiples of the distance.
MITRE_LIMIT = 1.0 / math.sin(math.pi / 64)


def star(n, seed):
    rnd = random.Random(seed)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = 1000 + rnd.random() * 9000
        pts.append((int(r * math.cos(a)) * 10, int(r * math.sin(a)) * 10))
    return pts


def comb(teeth):
    return [(k * 10, (k % 2) * 1000) for k in range(2 * teeth)] + [(20 * teeth, -5000), (0, -5000)]


def spiral(turns):
    inner, outer = [], []
    for k in range(turns * 64 + 1):
        t = 2 * math.pi * k / 64
        r = 200 + 100 * t / (2 * math.pi)
        inner.append((round(r * math.cos(t)), round(r * math.sin(t))))
        outer.append((round((r + 40) * math.cos(t)), round((r + 40) * math.sin(t))))
    return inner + outer[::-1]


def slit_ring(n):
    """A star-shaped outline around a round hole, joined to it by a slit one
    unit wide: growing by one closes the slit and leaves the hole."""
    out = []
    for i in range(n):
        a = 2 * math.pi * i / n
        r = 8000 + (i % 2) * 1500
        out.append((round(r * math.cos(a)), round(r * math.sin(a))))
    hole = []
    for i in range(200):
        a = 2 * math.pi * i / 200
        hole.append((round(3000 * math.cos(a)), round(3000 * math.sin(a))))
    # cut in along the positive x axis, round the hole clockwise, and back
    return [(8000, 1), *out[1:], (8000, 0), (3000, 0), *hole[:0:-1], (3000, 1)]


def region(polys):
    """Outers minus holes (holes are the clockwise contours)."""
    outers, holes = kdb.Region(), kdb.Region()
    for pts in polys:
        area2 = sum(pts[i - 1][0] * pts[i][1] - pts[i][0] * pts[i - 1][1] for i in range(len(pts)))
        (outers if area2 > 0 else holes).insert(kdb.Polygon([kdb.Point(x, y) for x, y in pts]))
    return outers - holes


def holes_of(r):
    return sum(p.holes() for p in r.merged().each())


CASES = [
    ("star grown", star(3000, 1), 1),
    ("star shrunk", star(2500, 2), -2),
    ("comb grown", comb(1200), 3),
    ("comb shrunk", comb(1200), -2),
    ("spiral grown", spiral(18), 7),
    ("slit ring closes", slit_ring(2400), 1),
]


@pytest.mark.parametrize("name, pts, d", CASES, ids=[c[0] for c in CASES])
def test_large_offset_matches_gdstk(name, pts, d):
    assert len(pts) > 2048  # the tiled path
    ours = [[(v.x, v.y) for v in s.get_polygon().vertices] for s in Shape.polygon([Vertex(x, y) for x, y in pts]).offset(d)]
    theirs = gdstk.offset([gdstk.Polygon(pts)], d, join="miter", tolerance=MITRE_LIMIT, precision=1e-3)
    theirs = [[(round(x), round(y)) for x, y in p.points] for p in theirs]
    a, b = region(ours), region(theirs)
    assert a.area() > 0
    assert a.merged().count() == b.merged().count()
    assert holes_of(a) == holes_of(b)
    # Each lies within two units of the other (a unit of rounding on each
    # side): a lost or extra spike, tooth or bridge sticks out.
    assert (a - b.sized(2)).area() == 0
    assert (b - a.sized(2)).area() == 0
    if name == "slit ring closes":
        assert holes_of(a) == 1
