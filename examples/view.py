"""Opens the demo design in the layout viewer: run with `make view`.

The design is the via-stack hierarchy of the demo (one via cell placed in all
eight orientations, a METAL1 strap under them) on the technology of
examples/tech/demo.tf, plus a few METAL1 shapes that break its rules (two
too close together, one too narrow), so the DRC panel and the canvas have
findings to show. Tick a layer's "DRC" box to see its keep-out halos.
"""
import os

from demo import via_stack_hierarchy
from qel_zun import Design, Library, Shape, Vertex, launch_viewer, load_tech_file

HERE = os.path.dirname(os.path.abspath(__file__))


def demo_design():
    tech = load_tech_file(os.path.join(HERE, "tech", "demo.tf"))
    lib = Library.with_technology("demo", tech)
    top = via_stack_hierarchy(lib, tech)
    # Rule breakers: two METAL1 pads 60 DBU apart (spacing 120) and a
    # 80 DBU wide METAL1 stub (width 120).
    top.add_shape("METAL1", Shape.rect(0, 600, 400, 900), check=False)
    top.add_shape("METAL1", Shape.rect(460, 600, 860, 900), check=False)
    top.add_shape("METAL1", Shape.rect(1200, 600, 1280, 1100), check=False)
    top.add_shape("METAL2", Shape.polygon([Vertex(2000, 600), Vertex(2600, 600), Vertex(2600, 800),
                                           Vertex(2200, 800), Vertex(2200, 1200), Vertex(2000, 1200)]), check=False)
    lib.add_cell(top)
    return Design(tech, lib)


if __name__ == "__main__":
    launch_viewer(demo_design())
