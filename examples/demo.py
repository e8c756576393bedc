"""qel_zun showcase: run with `make demo`.

Builds shapes with the geometry classes, grows and shrinks them, shows the
eight instance orientations, and writes a small design to a GDSII file and
reads it back.
"""
import os
import tempfile

from qel_zun import (Cell, Design, EndStyle, Instance, LayerId, Library, Orientation, Shape, Technology, Vertex,
                     read_gds_file, write_gds_file)

ORIENTATIONS = [Orientation.R0, Orientation.R90, Orientation.R180, Orientation.R270,
                Orientation.MX, Orientation.MX90, Orientation.MX180, Orientation.MX270]


def describe(shape):
    if shape.is_rectangle():
        r = shape.get_rectangle()
        return f"rectangle ({r.lower_left.x}, {r.lower_left.y})-({r.upper_right.x}, {r.upper_right.y})"
    if shape.is_polygon():
        pts = ", ".join(f"({v.x}, {v.y})" for v in shape.get_polygon().vertices)
        return f"polygon [{pts}]"
    p = shape.get_path()
    pts = ", ".join(f"({v.x}, {v.y})" for v in p.vertices)
    return f"path [{pts}] width {p.width} {p.endstyle}"


def section(title):
    print()
    print(title)
    print("-" * len(title))


def main():
    section("Shapes")
    shapes = {
        "metal strap": Shape.rect(0, 0, 400, 100),
        "L-shaped pad": Shape.polygon([Vertex(0, 0), Vertex(200, 0), Vertex(200, 100),
                                       Vertex(100, 100), Vertex(100, 200), Vertex(0, 200)]),
        "route": Shape.path([Vertex(0, 0), Vertex(500, 0), Vertex(500, 300)], 40, EndStyle.Square),
    }
    for name, shape in shapes.items():
        print(f"{name:>13}: {describe(shape)}")

    section("Offsets (grow by 20, shrink by 30)")
    for name in ("metal strap", "L-shaped pad"):
        for amount in (20, -30):
            grown = shapes[name].offset(amount)
            print(f"{name:>13} {amount:+d}: " + ("; ".join(describe(s) for s in grown) or "(nothing left)"))

    section("Orientations")
    for o in ORIENTATIONS:
        print(f"{str(o):>18} = {int(o)}")

    section("GDSII round trip")
    lib = Library("demo")
    leaf = Cell("leaf")
    for name, shape in shapes.items():
        leaf.add_shape(LayerId(1 if shape.is_rectangle() else 2, 0), shape)
    leaf_id = lib.add_cell(leaf)
    top = Cell("top")
    for i, o in enumerate(ORIENTATIONS):
        top.add_instance(Instance(f"u{i}", leaf_id, 1000 * i, 0, o), lib)
    lib.add_cell(top)
    tech = Technology()
    tech.dbu_per_um = 1000
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "demo.gds")
        write_gds_file(Design(tech, lib), path)
        print(f"wrote {os.path.getsize(path)} bytes")
        back, dbu_per_um = read_gds_file(path)
    print(f"read back at {dbu_per_um} DBU per micrometre")
    for name in ("leaf", "top"):
        cell = back.get_cell_by_name(name)
        for layer_id in sorted(cell.get_layers(), key=lambda l: (l.layer, l.datatype)):
            for shape in cell.get_shapes_on_layer(layer_id):
                print(f"{name:>5} {layer_id.layer}/{layer_id.datatype}: {describe(shape)}")


if __name__ == "__main__":
    main()
