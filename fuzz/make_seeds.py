"""Seed corpora for the fuzz targets: GDSII files written by our own writer,
by gdstk and by KLayout (each with the elements its writer produces), and
the real technology files. Usage: make_seeds.py OUT_DIR [TECHFILE_DIR]"""
import sys
from pathlib import Path

from qel_zun import _core as qz

ROOT = Path(__file__).resolve().parents[1]
TECHFILES = ROOT / ".." / "shared" / "testdata" / "techfiles"


def our_files(out):
    lib = qz.Library("SEEDLIB")
    leaf = qz.Cell("LEAF")
    leaf.add_shape(qz.LayerId(1, 0), qz.Shape.rect(0, 0, 100, 40))
    leaf.add_shape(qz.LayerId(2, 3), qz.Shape.polygon([qz.Vertex(0, 0), qz.Vertex(60, 0), qz.Vertex(60, 60),
                                                       qz.Vertex(30, 20), qz.Vertex(0, 60)]))
    for end in (qz.EndStyle.Butt, qz.EndStyle.Round, qz.EndStyle.Square):
        leaf.add_shape(qz.LayerId(3, int(end)),
                       qz.Shape.path([qz.Vertex(0, 0), qz.Vertex(50, 0), qz.Vertex(50, 70)], 8, end))
    leaf_id = lib.add_cell(leaf)
    top = qz.Cell("TOP")
    for i, o in enumerate([qz.Orientation.R0, qz.Orientation.R90, qz.Orientation.R180, qz.Orientation.R270,
                           qz.Orientation.MX, qz.Orientation.MX90, qz.Orientation.MX180, qz.Orientation.MX270]):
        top.add_instance(qz.Instance(f"i{i}", leaf_id, 200 * i, -50, o), lib)
    lib.add_cell(top)
    tech = qz.Technology()
    qz.write_gds_file(qz.Design(tech, lib), str(out / "ours_hierarchy.gds"))
    qz.write_gds_file(qz.Design(tech, qz.Library("EMPTY")), str(out / "ours_empty.gds"))


def gdstk_files(out):
    try:
        import gdstk
    except ImportError:
        return
    lib = gdstk.Library("GDSTK", unit=1e-6, precision=1e-9)
    leaf = lib.new_cell("LEAF")
    leaf.add(gdstk.rectangle((0, 0), (1, 0.5), layer=1, datatype=0))
    leaf.add(gdstk.Polygon([(0, 0), (2, 0), (1, 1)], layer=2, datatype=1))
    leaf.add(gdstk.FlexPath([(0, 0), (3, 0), (3, 2)], 0.2, ends="round", layer=3, simple_path=True))
    leaf.add(gdstk.Label("pin", (0.5, 0.5), layer=4))
    leaf.polygons[0].set_property("note", "x")
    top = lib.new_cell("TOP")
    top.add(gdstk.Reference(leaf, (5, 5), rotation=1.5707963267948966, x_reflection=True, magnification=2))
    top.add(gdstk.Reference(leaf, (0, 10), columns=2, rows=3, spacing=(4, 4)))
    lib.write_gds(str(out / "gdstk_hierarchy.gds"))


def klayout_files(out):
    try:
        import klayout.db as kdb
    except ImportError:
        return
    layout = kdb.Layout()
    layout.dbu = 0.001
    top = layout.create_cell("KTOP")
    layer = layout.layer(5, 2)
    top.shapes(layer).insert(kdb.Box(0, 0, 100, 200))
    top.shapes(layer).insert(kdb.Text("label", kdb.Trans(10, 10)))
    top.shapes(layer).insert(kdb.Path([kdb.Point(0, 0), kdb.Point(0, 100)], 20, 5, 5, False))
    layout.write(str(out / "klayout_shapes.gds"))


def groups(text, depth_wanted):
    """The parenthesised groups that open at depth_wanted (0 = top level),
    each with the word before it; strings and comments are passed over."""
    out, depth, start, i, n = [], 0, None, 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = text.find('"', i + 1)
            i = n if j < 0 else j + 1
            continue
        if c == ";":
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if c == "(":
            if depth == depth_wanted:
                k = i
                while k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_"):
                    k -= 1
                start = k
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == depth_wanted and start is not None:
                out.append(text[start:i + 1])
                start = None
        i += 1
    return out


def techfile_seeds(tf, out, limit=8192):
    """A real technology file cut into small seeds: each sub-section inside
    its section, so the fuzzer works on inputs of a few kilobytes."""
    text = tf.read_text(encoding="utf-8", errors="replace")
    count = 0
    for section in groups(text, 0):
        head = section[:section.index("(") + 1]
        for sub in groups(section, 1) or [""]:
            seed = f"{head}\n{sub}\n)\n"
            (out / f"{tf.stem}_{count:03}.tf").write_text(seed[:limit], encoding="utf-8")
            count += 1


def main():
    out = Path(sys.argv[1])
    (out / "gds").mkdir(parents=True, exist_ok=True)
    (out / "techfile").mkdir(parents=True, exist_ok=True)
    our_files(out / "gds")
    gdstk_files(out / "gds")
    klayout_files(out / "gds")
    techfiles = Path(sys.argv[2]) if len(sys.argv) > 2 else TECHFILES
    for tf in sorted(techfiles.glob("*.tf")) + [ROOT / "examples" / "tech" / "demo.tf"]:
        techfile_seeds(tf, out / "techfile")
    print(f"seeds: {len(list((out / 'gds').iterdir()))} GDSII files, "
          f"{len(list((out / 'techfile').iterdir()))} technology files in {out}")


if __name__ == "__main__":
    main()
