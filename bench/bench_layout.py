"""Layout construction from Python, timed against gdstk and KLayout.

Two workloads, each done through the three Python APIs in the same way:

  rects      1 000 000 rectangles (10 x 10 DBU on a 20 DBU pitch, none
             touching) inserted one call at a time into one cell on one layer.
             qel_zun: Cell.add_shape(layer, Shape.rect(...), check=False)
             gdstk:   Cell.add(gdstk.rectangle(...))
             KLayout: Shapes.insert(db.Box(...))

  hierarchy  1000 parent cells, each holding 1000 instances of one leaf cell
             (the leaf holds one rectangle), all stored in a library:
             1 000 000 instance insertions.
             qel_zun: Cell.add_instance(Instance(...), library), then
                      Library.add_cell(parent) (which stores a copy)
             gdstk:   Cell.add(gdstk.Reference(leaf, (x, y)))
             KLayout: Cell.insert(db.CellInstArray(leaf, db.Trans(x, y)))
             Every instance carries the same name: only qel_zun's instances
             have names, and formatting a million distinct ones would time
             Python's string formatting rather than the layout databases.

Each measurement is one run of the whole workload (wall clock, after a
garbage collection); the ratio printed is ours / theirs, so below 1 means
qel_zun was faster. `--scale 0.1` runs a tenth of every workload.

    python bench/bench_layout.py [--scale S]
"""
import argparse
import gc
import sys
import time

from qel_zun import _core as qz

try:
    import gdstk
except ImportError:  # pragma: no cover - the peers are optional
    gdstk = None
try:
    import klayout.db as kdb
except ImportError:  # pragma: no cover
    kdb = None

SIZE, PITCH = 10, 20


def grid(n):
    """n (x, y) positions on a square grid, row by row."""
    side = max(1, int(round(n ** 0.5)))
    return [((i % side) * PITCH, (i // side) * PITCH) for i in range(n)]


# ---- rectangles into one cell -------------------------------------------------

def rects_ours(points):
    cell = qz.Cell("top")
    layer = qz.LayerId(1, 0)
    add, rect = cell.add_shape, qz.Shape.rect
    for x, y in points:
        add(layer, rect(x, y, x + SIZE, y + SIZE), check=False)
    return cell


def rects_gdstk(points):
    cell = gdstk.Cell("top")
    add, rect = cell.add, gdstk.rectangle
    for x, y in points:
        add(rect((x, y), (x + SIZE, y + SIZE), layer=1, datatype=0))
    return cell


def rects_klayout(points):
    layout = kdb.Layout()
    top = layout.create_cell("top")
    shapes = top.shapes(layout.layer(1, 0))
    insert, Box = shapes.insert, kdb.Box
    for x, y in points:
        insert(Box(x, y, x + SIZE, y + SIZE))
    return layout


# ---- 1000 x 1000 hierarchy ----------------------------------------------------

def hierarchy_ours(parents, points):
    lib = qz.Library("lib")
    leaf = qz.Cell("leaf")
    leaf.add_shape(qz.LayerId(1, 0), qz.Shape.rect(0, 0, SIZE, SIZE), check=False)
    leaf_id = lib.add_cell(leaf)
    Instance, R0 = qz.Instance, qz.Orientation.R0
    for p in range(parents):
        cell = qz.Cell(f"P{p}")
        add = cell.add_instance
        for x, y in points:
            add(Instance("u", leaf_id, x, y, R0), lib)
        lib.add_cell(cell)
    return lib


def hierarchy_gdstk(parents, points):
    lib = gdstk.Library()
    leaf = lib.new_cell("leaf")
    leaf.add(gdstk.rectangle((0, 0), (SIZE, SIZE), layer=1, datatype=0))
    Reference = gdstk.Reference
    for p in range(parents):
        cell = lib.new_cell(f"P{p}")
        add = cell.add
        for xy in points:
            add(Reference(leaf, xy))
    return lib


def hierarchy_klayout(parents, points):
    layout = kdb.Layout()
    leaf = layout.create_cell("leaf")
    leaf.shapes(layout.layer(1, 0)).insert(kdb.Box(0, 0, SIZE, SIZE))
    leaf_index = leaf.cell_index()
    CellInstArray, Trans = kdb.CellInstArray, kdb.Trans
    for p in range(parents):
        cell = layout.create_cell(f"P{p}")
        insert = cell.insert
        for x, y in points:
            insert(CellInstArray(leaf_index, Trans(x, y)))
    return layout


# ---- driver -------------------------------------------------------------------

def timed(fn, *args):
    gc.collect()
    start = time.perf_counter()
    result = fn(*args)
    elapsed = time.perf_counter() - start
    del result  # freeing is not part of the measurement
    return elapsed


def report(title, ours, peers):
    print(f"{title}")
    print(f"  qel_zun  {ours:8.3f} s")
    for name, t in peers:
        if t is None:
            print(f"  {name:<8} (not installed)")
        else:
            print(f"  {name:<8} {t:8.3f} s   ratio ours/{name} = {ours / t:6.2f}")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--scale", type=float, default=1.0, help="fraction of each workload to run (default 1)")
    args = ap.parse_args(argv)

    n_rects = max(1, int(1_000_000 * args.scale))
    side = max(1, int(round(1000 * args.scale ** 0.5)))  # parents and instances per parent
    points = grid(n_rects)
    inst_points = grid(side)

    print(f"Python {sys.version.split()[0]}; gdstk {getattr(gdstk, '__version__', '-') if gdstk else '-'}; "
          f"klayout {getattr(kdb, '__version__', '-') if kdb else '-'}")
    print()

    ours = timed(rects_ours, points)
    peers = [("gdstk", timed(rects_gdstk, points) if gdstk else None),
             ("klayout", timed(rects_klayout, points) if kdb else None)]
    report(f"{n_rects} rectangles into one cell (check=False)", ours, peers)
    print()

    ours = timed(hierarchy_ours, side, inst_points)
    peers = [("gdstk", timed(hierarchy_gdstk, side, inst_points) if gdstk else None),
             ("klayout", timed(hierarchy_klayout, side, inst_points) if kdb else None)]
    report(f"{side} cells x {side} instances of one leaf ({side * side} instances)", ours, peers)


if __name__ == "__main__":
    main()
