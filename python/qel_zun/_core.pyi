"""Type stubs for qel_zun._core (the classes grow with the module)."""
from typing import Optional, Sequence, final

I32_MAX: int
"""The largest signed 32-bit value, 2147483647: the "unbounded" answer of max_legal_translation."""

@final
class Vertex:
    """Represents a 2D point with integer coordinates."""
    def __init__(self, x: int, y: int) -> None: ...
    @property
    def x(self) -> int:
        """X coordinate (DBU)."""
    @property
    def y(self) -> int:
        """Y coordinate (DBU)."""

@final
class LayerId:
    """A (layer, datatype) pair; both unsigned 16-bit."""
    def __init__(self, layer: int, datatype: int = 0) -> None: ...
    @staticmethod
    def drawing(layer: int) -> LayerId:
        """Convenience constructor for the default "drawing" purpose (datatype=0)."""
    @property
    def layer(self) -> int:
        """Layer number."""
    @property
    def datatype(self) -> int:
        """Datatype number."""

@final
class CellId:
    """Identifier of a cell stored in a library (unsigned 32-bit)."""
    def __init__(self, id: int) -> None: ...

@final
class Orientation:
    """One of the eight Manhattan orientations; MXn mirrors across the x axis, then rotates by n degrees."""
    R0: Orientation
    R90: Orientation
    R180: Orientation
    R270: Orientation
    MX: Orientation
    MX90: Orientation
    MX180: Orientation
    MX270: Orientation
    def __int__(self) -> int:
        """The ordinal, 0 (R0) to 7 (MX270)."""
    def __eq__(self, other: object) -> bool:
        """Equal to the same member or to its ordinal."""
    def __ne__(self, other: object) -> bool:
        """Negation of ==."""
    __hash__: None  # type: ignore[assignment]

@final
class EndStyle:
    """End style of a path: Butt 0, Round 1, Square 2."""
    Butt: EndStyle
    Round: EndStyle
    Square: EndStyle
    def __int__(self) -> int:
        """The ordinal."""
    def __eq__(self, other: object) -> bool:
        """Equal to the same member or to its ordinal."""
    def __ne__(self, other: object) -> bool:
        """Negation of ==."""
    __hash__: None  # type: ignore[assignment]

@final
class Rectangle:
    """An axis-aligned rectangle; corners stored as given (no constructor)."""
    @property
    def lower_left(self) -> Vertex:
        """The first corner (a new Vertex)."""
    @property
    def upper_right(self) -> Vertex:
        """The second corner (a new Vertex)."""

@final
class Polygon:
    """An integer polygon, implicitly closed, vertices kept as given."""
    def __init__(self, vertices: Sequence[Vertex]) -> None: ...
    @staticmethod
    def rect(w: int, h: int) -> Polygon:
        """CCW axis-aligned rectangle of width `w` and height `h`, with the lower-left corner at the local origin."""
    @property
    def vertices(self) -> list[Vertex]:
        """The vertices (new objects), in stored order."""

@final
class Path:
    """A stroked centre line (no constructor; see Shape.path)."""
    @property
    def vertices(self) -> list[Vertex]:
        """The centre line (new objects)."""
    @property
    def width(self) -> int:
        """Full stroke width (DBU)."""
    @property
    def endstyle(self) -> EndStyle:
        """End style (a new EndStyle object)."""

@final
class Shape:
    """A rectangle, polygon or path (no constructor; use the static factories)."""
    @staticmethod
    def rectangle(p1: Vertex, p2: Vertex) -> Shape:
        """Rectangle shape with lower_left = p1 and upper_right = p2, no reordering."""
    @staticmethod
    def rect(x1: int, y1: int, x2: int, y2: int) -> Shape:
        """Convenience constructor: rectangle from corner coordinates `(x1, y1, x2, y2)`."""
    @staticmethod
    def polygon(points: Sequence[Vertex]) -> Shape:
        """Polygon shape of the vertex list."""
    @staticmethod
    def path(points: Sequence[Vertex], width: int, end_style: EndStyle) -> Shape:
        """Path shape of the centre line, full width and end style."""
    def is_rectangle(self) -> bool:
        """True for a rectangle shape."""
    def is_polygon(self) -> bool:
        """True for a polygon shape."""
    def is_path(self) -> bool:
        """True for a path shape."""
    def get_rectangle(self) -> Optional[Rectangle]:
        """A copy of the rectangle, or None for another kind."""
    def get_polygon(self) -> Optional[Polygon]:
        """A copy of the polygon, or None for another kind."""
    def get_path(self) -> Optional[Path]:
        """A copy of the path, or None for another kind."""
    def offset(self, amount: int) -> list[Shape]:
        """Offset outward (positive) or inward (negative) by `amount` DBU; rectangles stay rectangles,
        polygons are rounded outward, paths give []."""
