"""qel_zun showcase: run with `make demo`.

Builds shapes, grows and shrinks them, builds a technology by hand and
loads one from a technology file, builds a small cell hierarchy with
instances in all eight orientations, checks its cells against the design
rules (a rich report, coloured when the output is a terminal), draws the
hierarchy and the faulty cell with its DRC markers into docs/demo.png and
docs/demo_drc.png (as the viewer draws them), places
shapes and cells next to anchors at the distances the rules demand (and
shows that the result passes DRC), writes it to a GDSII file and reads it
back, and lists, checks and flattens a real hierarchical library.
"""
import json
import math
import os
import sys
import tempfile

from qel_zun import (Cell, Design, DrcRule, EndStyle, FillStyle, Gap, Instance, LayerId, LayerStyle, Library,
                     Orientation, Polygon, Shape, Technology, Vertex, is_legal_placement, load_tech_file,
                     max_legal_translation, read_gds_file, rebuild_interaction_cache, run_drc, write_gds_file)

from qel_zun import LegalizeConfig, legalize_polygon
from qel_zun import drc_to_json, render

HERE = os.path.dirname(os.path.abspath(__file__))

ORIENTATIONS = [Orientation.R0, Orientation.R90, Orientation.R180, Orientation.R270,
                Orientation.MX, Orientation.MX90, Orientation.MX180, Orientation.MX270]


def via_stack_hierarchy(lib, tech):
    """Adds the via cell to lib and returns a top cell (not yet added) holding
    it in all eight orientations over a METAL1 strap."""
    via_cell = Cell("via_stack", tech)
    via_cell.add_shape("METAL1", Shape.rect(0, 0, 200, 120), check=False)
    via_cell.add_shape("METAL2", Shape.rect(0, 0, 120, 200), check=False)
    via_cell.add_shape("VIA1", Shape.polygon([Vertex(40, 40), Vertex(80, 40), Vertex(80, 80), Vertex(40, 80)]),
                       check=False)
    via_id = lib.add_cell(via_cell)
    top = Cell("top", tech)
    for k, o in enumerate(ORIENTATIONS):
        top.add_instance(Instance(f"via_{str(o).split('.')[1]}", via_id, 1000 * k, 0, o), lib)
    top.add_shape("METAL1", Shape.path([Vertex(0, -300), Vertex(7200, -300)], 120, EndStyle.Butt), check=False)
    return top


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


def moved(shape, dx, dy):
    """The shape translated by (dx, dy) (rectangles and polygons)."""
    if shape.is_rectangle():
        r = shape.get_rectangle()
        return Shape.rect(r.lower_left.x + dx, r.lower_left.y + dy, r.upper_right.x + dx, r.upper_right.y + dy)
    return Shape.polygon([Vertex(v.x + dx, v.y + dy) for v in shape.get_polygon().vertices])


def placement_demo(tech, color):
    """Shapes and cells placed against anchors at the distances the rules demand."""
    section("DRC-aware placement")
    m1, m2, v1 = LayerId(31), LayerId(32), LayerId(50)
    print(f"M1 spacing {tech.min_spacing(m1, m1)}, M2 spacing {tech.min_spacing(m2, m2)}, "
          f"V1 in M1 / M2 by {tech.min_enclosure(m1, v1)} / {tech.min_enclosure(m2, v1)} DBU")

    # A via pad: the via with its METAL1 enclosure in one call, METAL2 on
    # top, and a METAL1 strap to its right at the M1 spacing (gap=None takes
    # the largest spacing rule between the two layers).
    pad = Cell("via_pad", tech)
    pad.auto_check = False  # the via goes in before its metal: a check in between would see it unenclosed
    pad.add_shape_with_enclosure("VIA1", Shape.rect(0, 0, 150, 150), "METAL1", tech.min_enclosure(m1, v1))
    pad.add_shape("METAL2", Shape.rect(-50, -50, 200, 200))
    anchor = pad.get_shapes_on_layer(m1)[0]
    strap = pad.place_relative(anchor, m1, m1, (200, 300), "right", "start")
    print(f"strap right of the M1 enclosure: {describe(strap)}")

    lib = Library.with_technology("placement", tech)
    pad_id = lib.add_cell(pad)
    lib.rebuild_cache_for_cell(pad_id)  # the padded keep-out the row abuts against

    # A row of pads, each slid onto the previous one's keep-out (gap=None
    # means Gap.from_drc(0): the minimum legal spacing between the layers).
    row = Cell("pad_row", tech)
    placed = [row.place_instance_relative(Shape.rect(-1000, -200, -600, 400), pad_id, "pad0", "right", "start",
                                          gap=Gap.from_aabb(0), lib=lib)]
    for k in range(1, 5):
        placed.append(row.place_instance_relative(placed[-1], pad_id, f"pad{k}", "right", lib=lib))
    print("row of pads at x = " + ", ".join(str(i.x) for i in placed))

    flat = Cell("pad_row_flat", tech)
    master = lib.get_cell_by_name("via_pad")
    for inst in placed:
        for layer in master.get_layers():
            for shape in master.get_shapes_on_layer(layer):
                flat.add_shape(layer, moved(shape, inst.x, inst.y), check=False)
    result = run_drc(flat, tech)
    print(f"flattened row: {result!r}")
    print(result.render(color=color), end="")

    # The library's checked insertion validates against the cell's cache:
    # a via must sit at least 40 inside METAL2.
    lib2 = Library.with_technology("checked", tech)
    cid = lib2.create_cell("checked")
    lib2.add_shape_to_cell_unchecked(cid, m2, Shape.rect(0, 0, 1000, 300))
    lib2.rebuild_cache_for_cell(cid)
    ok = lib2.add_shape_to_cell(cid, v1, Shape.rect(100, 75, 250, 225))
    print(f"checked insertion of a via well inside METAL2: {'accepted' if ok else 'rejected'}")
    print("checked insertion of a via sticking out of METAL2 (the diagnostic goes to standard error):", flush=True)
    ok = lib2.add_shape_to_cell(cid, v1, Shape.rect(900, 75, 1050, 225))
    sys.stderr.flush()
    print(f"  -> {'accepted' if ok else 'rejected'}")

    # The queries a placer asks: may a footprint stand here, how far may it go.
    probe = Cell("probe", tech)
    probe.add_shape("METAL2", Shape.rect(0, 0, 1000, 300))
    probe.ensure_layer(v1)
    rebuild_interaction_cache(probe, tech)
    square = Polygon.rect(150, 150)
    for x in (100, 20):
        legal = is_legal_placement(square, Vertex(x, 75), probe, v1)
        print(f"a via at ({x}, 75) is {'legal' if legal else 'illegal'} (METAL2 must enclose it by 40)")
    print(f"from (100, 75) it may travel {max_legal_translation(square, Vertex(100, 75), 1.0, 0.0, probe, v1)} DBU "
          "to the right")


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
    top = via_stack_hierarchy(lib, loaded)
    via_cell = lib.get_cell_by_name("via_stack")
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

    section("Pictures: the hierarchy and the faulty cell with its DRC markers")
    docs = os.path.join(os.path.dirname(HERE), "docs")
    os.makedirs(docs, exist_ok=True)
    lib.add_cell(faulty)
    for name, drc, file in (("top", None, "demo.png"), ("drc_demo", result, "demo_drc.png")):
        path = os.path.join(docs, file)
        with open(path, "wb") as f:
            f.write(render(lib, name, tech=loaded, drc=drc, size=(800, 360), format="png"))
        print(f"  {name}: {os.path.relpath(path)}")
    records = json.loads(drc_to_json(result, loaded.dbu_per_um))
    print(f"  drc_to_json: {len(records)} records, first on {records[0]['geometry']['type']} "
          f"{records[0]['geometry']['um']} um")

    section("Legalizing a circle-ish outline onto the grid")
    outline = [Vertex(round(1000 * math.cos(a) * (1 + 0.05 * math.sin(5 * a))),
                      round(1000 * math.sin(a) * (1 + 0.05 * math.sin(5 * a))))
               for a in (2 * math.pi * k / 48 for k in range(48))]

    def area(vertices):
        return abs(sum(p.x * q.y - q.x * p.y for p, q in zip(vertices, vertices[1:] + vertices[:1]))) / 2

    print(f"ideal outline: {len(outline)} vertices, area {area(outline):.0f} DBU^2")
    for label, config in (("inward, step 64, grid 4, min width 120", LegalizeConfig(64, 4, min_width=120)),
                          ("outward, step 64, grid 4", LegalizeConfig(64, 4, outward=True))):
        pieces = legalize_polygon(outline, config) or []
        print(f"  {label}: {len(pieces)} polygon(s), {sum(len(p) for p in pieces)} vertices, "
              f"area {sum(area(p) for p in pieces):.0f} DBU^2")

    placement_demo(loaded, color)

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

    hierarchy_demo()


def hierarchy_demo():
    """Working with a real hierarchy: list it, check it whole, flatten it."""
    from qel_zun import bounding_box, cell_name, cells, check_design, flatten, instances, top_cells

    section("Working with hierarchies (a real OpenRAM library)")
    path = os.path.join(HERE, "data", "sram_lib2.gds")
    lib, dbu_per_um = read_gds_file(path)
    count = sum(len(instances(lib, c)) for c in cells(lib))
    print(f"{os.path.basename(path)}: {len(cells(lib))} cells, {count} instances, {dbu_per_um} DBU per micrometre")
    print("top cells: " + ", ".join(cell_name(lib, c) for c in top_cells(lib)))
    rules = Technology()
    for layer in (10, 11, 12):
        rules.add_rule(DrcRule.min_width(f"W{layer}", LayerId(layer), 90))
        rules.add_rule(DrcRule.min_spacing_intra(f"S{layer}", LayerId(layer), 100))
    top = "tom_32_4"
    report = check_design(lib, top, rules)
    flat = flatten(lib, top)
    shapes = sum(len(flat.get_shapes_on_layer(layer)) for layer in flat.get_layers())
    print(f"{top}: box {bounding_box(lib, top)}, check_design {report!r}; flattened: {shapes} shapes, "
          f"run_drc {run_drc(flat, rules)!r}")


if __name__ == "__main__":
    main()
