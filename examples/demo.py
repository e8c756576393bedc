"""qel_zun showcase: run with `make demo`.

Builds shapes with the geometry classes, grows and shrinks them, and shows
the eight instance orientations.
"""
from qel_zun import EndStyle, Orientation, Shape, Vertex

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


if __name__ == "__main__":
    main()
