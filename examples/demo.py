"""qel_zun showcase: run with `make demo`.

Builds shapes, grows and shrinks them, builds a technology by hand and
loads one from a technology file, builds a small cell hierarchy with
instances in all eight orientations, checks its cells against the design
rules (a rich report, coloured when the output is a terminal), and writes it
to a GDSII file and reads it back.
"""
import os
import sys
import tempfile

from qel_zun import (Cell, Design, DrcRule, EndStyle, FillStyle, Instance, LayerId, LayerStyle, Library,
                     Orientation, Shape, Technology, Vertex, load_tech_file, read_gds_file, run_drc,
                     write_gds_file)

HERE = os.path.dirname(os.path.abspath(__file__))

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

    section("A technology built by hand")
    tech = Technology()
    m1, m2, via = LayerId(31, 0), LayerId(32, 0), LayerId(50, 0)
    tech.add_layer_def(m1, "M1", LayerStyle(40, 90, 220, True, FillStyle.Solid, "M1"))
    tech.add_layer_def(m2, "M2", LayerStyle(220, 60, 60, True, FillStyle.Diagonal, "M2"))
    tech.add_layer_def(via, "V1", LayerStyle(240, 240, 240, True, FillStyle.NoFill, "V1"))
    tech.add_rule(DrcRule.min_width("M1.W.1", m1, 120))
    tech.add_rule(DrcRule.min_spacing_intra("M1.S.1", m1, 140))
    tech.add_rule(DrcRule.min_spacing_inter("M1.M2.S", m1, m2, 0))
    tech.add_rule(DrcRule.min_enclosure("M1.EN.V1", m1, via, 40))
    print(tech.summary())
    print(tech.report(color=False))
    print(f"min width of M1: {tech.min_width(m1)} DBU, M1 encloses V1 by {tech.min_enclosure(m1, via)} DBU")

    section("A technology loaded from examples/tech/demo.tf")
    loaded = load_tech_file(os.path.join(HERE, "tech", "demo.tf"))
    print(loaded.summary())
    for layer in loaded.layers[:4]:
        print(f"  {layer}")
    print(f"  ... and {len(loaded.active_rules)} active rules, first: {loaded.active_rules[0]}")

    section("A hierarchy: one via cell placed in all eight orientations")
    lib = Library.with_technology("demo", loaded)
    via_cell = Cell("via_stack", loaded)
    via_cell.add_shape("METAL1", Shape.rect(0, 0, 200, 120), check=False)
    via_cell.add_shape("METAL2", Shape.rect(0, 0, 120, 200), check=False)
    via_cell.add_shape("VIA1", Shape.polygon([Vertex(40, 40), Vertex(80, 40), Vertex(80, 80), Vertex(40, 80)]),
                       check=False)
    via_id = lib.add_cell(via_cell)
    top = Cell("top", loaded)
    for k, o in enumerate(ORIENTATIONS):
        top.add_instance(Instance(f"via_{str(o).split('.')[1]}", via_id, 1000 * k, 0, o), lib)
    top.add_shape("METAL1", Shape.path([Vertex(0, -300), Vertex(7200, -300)], 120, EndStyle.Butt), check=False)
    lib.add_cell(top)
    for name in ("via_stack", "top"):
        cell = lib.get_cell_by_name(name)
        layers = sorted((l.layer, l.datatype) for l in cell.get_layers())
        print(f"cell {name}:")
        for layer, datatype in layers:
            shapes = cell.get_shapes_on_layer(LayerId(layer, datatype))
            print(f"  layer {layer}/{datatype} ({loaded.layer_abbrev(LayerId(layer, datatype))}): "
                  + "; ".join(describe(s) for s in shapes))
    for k, o in enumerate(ORIENTATIONS):
        print(f"  instance via_{str(o).split('.')[1]:<6} at ({1000 * k}, 0), {o}")

    section("Design-rule checking")
    color = sys.stdout.isatty()
    result = run_drc(via_cell, loaded)
    print(f"via_stack: {result!r}")
    print(result.render(color=color), end="")
    # A cell drawn with three faults: a strap narrower than M1.W.1, two
    # wires closer than M1.S.1, and a via that sticks out of its METAL1.
    faulty = Cell("drc_demo", loaded)
    faulty.add_shape("METAL1", Shape.rect(0, 0, 2000, 200), check=False)
    faulty.add_shape("METAL1", Shape.rect(0, 400, 2000, 480), check=False)
    faulty.add_shape("METAL1", Shape.rect(0, 800, 900, 1000), check=False)
    faulty.add_shape("METAL1", Shape.rect(1000, 800, 2000, 1000), check=False)
    faulty.add_shape("METAL2", Shape.rect(1700, -100, 2300, 300), check=False)
    faulty.add_shape("VIA1", Shape.rect(1900, 20, 2030, 150), check=False)
    result = run_drc(faulty, loaded)
    print(f"drc_demo: {result!r}")
    print(result.render(color=color), end="")

    section("GDSII: write the hierarchy and read it back")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "demo.gds")
        write_gds_file(Design(loaded, lib), path)
        print(f"wrote {os.path.getsize(path)} bytes at {loaded.dbu_per_um} DBU per micrometre")
        back, dbu_per_um = read_gds_file(path)
    print(f"read back at {dbu_per_um} DBU per micrometre (rectangles come back as closed polygons)")
    for name in ("via_stack", "top"):
        cell = back.get_cell_by_name(name)
        for layer, datatype in sorted((l.layer, l.datatype) for l in cell.get_layers()):
            for shape in cell.get_shapes_on_layer(LayerId(layer, datatype)):
                print(f"  {name} {layer}/{datatype}: {describe(shape)}")


if __name__ == "__main__":
    main()
