"""Child process of test_viewer_window.py: opens the viewer on a small design.

Layout of the design (DBU): cell "top" holds a green rectangle (0, 0)-(2000, 1000)
on layer 1:0 and an instance "u0" of cell "leaf" at (3000, 0); "leaf" holds a
green square (0, 0)-(1000, 1000). The technology asks 300 DBU of spacing on
layer 1:0. Prints what launch_viewer returned.
"""
import sys

from qel_zun import (Cell, Design, DrcRule, FillStyle, Instance, LayerId, LayerStyle, Library, Orientation,
                     Shape, Technology, launch_viewer)

GREEN = LayerId(1, 0)


def design():
    tech = Technology()
    tech.add_layer_def(GREEN, "GREEN", LayerStyle(0, 200, 0, True, FillStyle.Solid, "G1"))
    tech.add_rule(DrcRule.min_spacing_intra("GREEN.S", GREEN, 300))
    lib = Library("viewer_test")
    leaf = Cell("leaf")
    leaf.add_shape(GREEN, Shape.rect(0, 0, 1000, 1000))
    leaf_id = lib.add_cell(leaf)
    top = Cell("top")
    top.add_shape(GREEN, Shape.rect(0, 0, 2000, 1000))
    top.add_instance(Instance("u0", leaf_id, 3000, 0, Orientation.R0), lib)
    lib.add_cell(top)
    return Design(tech, lib)


if __name__ == "__main__":
    result = launch_viewer(design=design())
    print(f"launch_viewer returned {result!r}", flush=True)
    sys.exit(0)
