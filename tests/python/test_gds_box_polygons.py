"""BOUNDARY elements shaped like boxes are stored compactly on reading; what a
script sees of them (vertices with the closing point, their order, the box,
the bytes written back) is the polygon of the points as stored."""
import struct

from gds_stream import header, record
from qel_zun import _core as qz


def _stream(outlines):
    parts = header(b"LIB\0", b"TOP\0")
    for pts in outlines:
        xy = struct.pack(f">{2 * len(pts)}i", *[c for p in pts for c in p])
        parts += [record(0x08, 0), record(0x0D, 2, struct.pack(">h", 1)), record(0x0E, 2, struct.pack(">h", 0)),
                  record(0x10, 3, xy), record(0x11, 0)]
    parts += [record(0x07, 0), record(0x04, 0)]
    return b"".join(parts)


def _boundary_points(data):
    """The XY lists of the BOUNDARY elements of a stream, in order."""
    out, pos, in_boundary = [], 0, False
    while pos + 4 <= len(data):
        length, rtype = struct.unpack(">HB", data[pos:pos + 3])
        body = data[pos + 4:pos + length]
        if rtype == 0x08:
            in_boundary = True
        elif rtype == 0x10 and in_boundary:
            vals = struct.unpack(f">{len(body) // 4}i", body)
            out.append([(vals[i], vals[i + 1]) for i in range(0, len(vals), 2)])
        elif rtype == 0x11:
            in_boundary = False
        pos += length
    return out


OUTLINES = [
    [(0, 0), (10, 0), (10, 20), (0, 20), (0, 0)],       # KLayout's and gdstk's order, closed
    [(10, 20), (10, 0), (0, 0), (0, 20), (10, 20)],     # another start corner, clockwise
    [(-5, 7), (-5, 9), (30, 9), (30, 7)],               # open, first step along y
    [(0, 0), (10, 0), (10, 10), (5, 10), (5, 20), (0, 20), (0, 0)],  # not a box
    [(3, 3), (3, 3), (8, 8), (3, 8), (3, 3)],           # a repeated point: not a box
    [(0, 0), (10, 0), (10, 0), (0, 0), (0, 0)],         # zero height
]


def test_box_shaped_boundaries_read_and_write_back_exactly(tmp_path):
    src = tmp_path / "boxes.gds"
    src.write_bytes(_stream(OUTLINES))
    lib, _ = qz.read_gds_file(str(src))
    cell = lib.get_cell_by_name("TOP")
    shapes = cell.get_shapes_on_layer(qz.LayerId(1, 0))
    assert len(shapes) == len(OUTLINES)
    for shape, pts in zip(shapes, OUTLINES):
        assert shape.is_polygon() and not shape.is_rectangle()
        assert [(v.x, v.y) for v in shape.get_polygon().vertices] == pts
    # Written back: the same points, a closing point added to the open one only.
    tech = qz.Technology()
    tech.dbu_per_um = 1000
    out = tmp_path / "again.gds"
    qz.write_gds_file(qz.Design(tech, lib), str(out))
    expected = [pts if pts[-1] == pts[0] else pts + [pts[0]] for pts in OUTLINES]
    assert _boundary_points(out.read_bytes()) == expected
    # Read again and written again: a fixed point, byte for byte in the outlines.
    lib2, _ = qz.read_gds_file(str(out))
    out2 = tmp_path / "third.gds"
    qz.write_gds_file(qz.Design(tech, lib2), str(out2))
    assert _boundary_points(out2.read_bytes()) == expected

