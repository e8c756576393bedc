"""Type stubs for qel_zun._core (the classes grow with the module)."""
from typing import Any, Iterator, Optional, Sequence, final

def launch_viewer(design: Design) -> None:
    """Open the layout viewer on a copy of the design ("GDS Layout Viewer (via
    Python)", 1200 x 800) and block until its window is closed; returns None.
    The window loop runs on the calling thread. RuntimeError with the window
    shell's text when the window cannot be created (no display, no OpenGL 3)."""

def check_min_width_morphological(vertices: Sequence[Vertex], min_width_dbu: int) -> tuple[bool, list[list[Vertex]]]:
    """Check minimum width of a single polygon (given as a flat vertex list).

    Returns `(passed, violations)` where `violations` is a list of violation
    polygons, each represented as a list of `Vertex` objects (coordinates rounded
    half away from zero); `passed` is True exactly when the list is empty."""

def check_min_width_cell(cell: Cell, layer_id: LayerId, min_width_dbu: int, rule_name: Optional[str] = None,
                         check_ctx: Optional[SourceContext] = None,
                         creation_contexts: Optional[Sequence[Optional[SourceContext]]] = None) -> DrcReport:
    """Run minimum-width DRC check on a cell and return a DrcReport.

    The rule is named `rule_name`, or `min_width_<min_width_dbu>` when it is not
    given. `check_ctx` tells where the check was invoked; item i of
    `creation_contexts` (a `SourceContext` or None) tells where the shape of
    violation i was created. Both appear as notes in the rendered report."""

def read_gds_file(path: str) -> tuple[Library, int]:
    """Read a GDSII file into a new Library (no technology attached) and return it
    with the file's scale in database units per micrometre (1000 for a 1 nm
    database unit), the value write_gds_file takes as the technology's
    dbu_per_um: reading and writing are symmetric. OSError on failure, with the
    message "GDS read failed: Failed to load GDS file: <reason>"."""

def write_gds_file(design: Design, path: str) -> None:
    """Write the design's library to a GDSII file with UNITS (1/N, 1e-6/N), N the
    design technology's dbu_per_um. OSError on failure: "GDS conversion error:
    ..." (no file is created) or "GDS write failed: Failed to save GDS file: ..."."""

def load_tech_file(path: str) -> Technology:
    """Load a Cadence Virtuoso `.tf` technology file and return a `Technology` object."""

def run_drc(cell: Cell, tech: Technology) -> DrcResult:
    """Run all active DRC rules from a Technology against a Cell.

    Checks the cell's own shapes (instances are not expanded) against every
    enabled rule plus the implicit grid and 45-degree angle rules. Returns a
    `DrcResult` holding all violations, in order, and the list of rules that were
    skipped, each with the reason."""

def legalize_polygon(vertices: Sequence[Vertex], config: LegalizeConfig) -> Optional[list[list[Vertex]]]:
    """Legalize a polygon into grid-aligned polygons (quadtree tiles merged back;
    inward by default, outward with `config.outward`; width repair with
    `config.min_width`). None when nothing remains, e.g. for fewer than 3 vertices."""

def legalize_cell_layer(
    cell: Cell, layer_id: LayerId | str, tech: Technology, config: Optional[LegalizeConfig] = None
) -> Cell:
    """A new Cell whose `layer_id` shapes are legalized; other layers copied, no
    instances; `cell` unchanged. A layer name is resolved through `tech`
    (ValueError 'layer "X" not found in the technology')."""

def rebuild_interaction_cache(cell: Cell, tech: Technology) -> None:
    """Rebuild the interaction cache for all stale layers in `cell` (lazy: a no-op
    while neither the technology rules nor the cell geometry have changed)."""

def is_legal_placement(footprint: Polygon, position: Vertex, cell: Cell, layer_id: LayerId) -> bool:
    """True when `footprint` placed at `position` on `layer_id` meets no cached
    forbidden region and covers every required one (True without a cache)."""

def max_legal_translation(footprint: Polygon, start: Vertex, dx: float, dy: float, cell: Cell,
                          layer_id: LayerId) -> int:
    """DBU the footprint may travel from `start` along the dominant axis of
    (dx, dy) before entering a forbidden region; 0 when it starts illegal or
    touching; I32_MAX when nothing lies that way."""

I32_MAX: int
"""The largest signed 32-bit value, 2147483647: the "unbounded" answer of max_legal_translation."""

@final
class Vertex:
    """Represents a 2D point with integer coordinates."""
    def __new__(cls, x: int, y: int) -> Vertex: ...
    @property
    def x(self) -> int:
        """X coordinate (DBU)."""
    @property
    def y(self) -> int:
        """Y coordinate (DBU)."""

@final
class LayerId:
    """A (layer, datatype) pair; both unsigned 16-bit."""
    def __new__(cls, layer: int, datatype: int = 0) -> LayerId: ...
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
    def __new__(cls, id: int) -> CellId: ...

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
    def __eq__(self, other: object, /) -> bool:
        """Equal to the same member or to its ordinal."""
    def __ne__(self, other: object, /) -> bool:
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
    def __eq__(self, other: object, /) -> bool:
        """Equal to the same member or to its ordinal."""
    def __ne__(self, other: object, /) -> bool:
        """Negation of ==."""
    __hash__: None  # type: ignore[assignment]

@final
class FillStyle:
    """How the inside of a layer's shapes is painted: Solid 0, NoFill 1, Diagonal 2, DiagonalBack 3, Horizontal 4, Vertical 5."""
    Solid: FillStyle
    NoFill: FillStyle
    Diagonal: FillStyle
    DiagonalBack: FillStyle
    Horizontal: FillStyle
    Vertical: FillStyle
    def __int__(self) -> int:
        """The ordinal."""
    def __eq__(self, other: object, /) -> bool:
        """Equal to the same member or to its ordinal."""
    def __ne__(self, other: object, /) -> bool:
        """Negation of ==."""
    __hash__: None  # type: ignore[assignment]

@final
class LayerStyle:
    """How a layer is drawn: opaque colour (r, g, b each 0..255), visibility, fill and a style name. Write-only."""
    def __new__(cls, r: int, g: int, b: int, visible: bool, fill: FillStyle, name: str) -> LayerStyle: ...

@final
class Technology:
    """One fabrication process: name, DBU scale, grid, layers and switchable design rules."""
    def __new__(cls) -> Technology: ...
    @property
    def name(self) -> str:
        """The technology's name ("" when built by hand)."""
    @property
    def dbu_per_um(self) -> int:
        """Database units per micrometre (0..4294967295); settable, not deletable."""
    @dbu_per_um.setter
    def dbu_per_um(self, value: int) -> None: ...
    @property
    def drc_grid_dbu(self) -> int:
        """The manufacturing grid in DBU."""
    @property
    def layers(self) -> list[LayerDef]:
        """All registered layers as `LayerDef` objects."""
    @property
    def via_layers(self) -> list[ViaLayer]:
        """One entry per via layer."""
    @property
    def electrical_parameters(self) -> list[ElectricalParameter]:
        """Every electrical parameter of every layer."""
    @property
    def active_rules(self) -> RuleList:
        """The enabled rules in rule order."""
    def add_layer_def(self, layer_id: LayerId, name: str, style: LayerStyle) -> None:
        """Define or redefine a layer."""
    def min_width(self, layer: LayerId) -> Optional[int]:
        """Largest `MinWidth` rule (DBU) on `layer`, or `None` if the tech has none."""
    def min_spacing(self, a: LayerId, b: LayerId) -> Optional[int]:
        """Largest `MinSpacing` rule (DBU) that applies to the pair `(a, b)`."""
    def min_enclosure(self, outer: LayerId, inner: LayerId) -> Optional[int]:
        """Largest `MinEnclosure` rule (DBU) where `outer` encloses `inner`."""
    def layer_abbrev(self, layer_id: LayerId) -> Optional[str]:
        """The layer's abbreviation, or None when undefined or without one."""
    def all_rules(self) -> list[tuple[DrcRule, bool]]:
        """Every rule in rule order with its enabled flag."""
    def add_rule(self, rule: DrcRule) -> None:
        """Add a DRC rule to this technology (ValueError on a duplicate name)."""
    def enable_rule(self, name: str) -> None:
        """Switch the named rule on (ValueError when unknown)."""
    def disable_rule(self, name: str) -> None:
        """Switch the named rule off (ValueError when unknown)."""
    def report(self, color: bool = True) -> str:
        """Full detailed report — all sections, aligned tables, optional ANSI colour."""
    def summary(self) -> str:
        """Compact one-page summary: counts per section with property hints."""

@final
class Library:
    """A library of cells with an optional technology."""
    def __new__(cls, name: str) -> Library: ...
    @staticmethod
    def with_technology(name: str, tech: Technology) -> Library:
        """Create a new Library with an associated technology (a copy of `tech`)."""
    def create_cell(self, name: str) -> CellId:
        """Create a new empty cell and register it in the library. Returns the cell's ID."""
    def add_cell(self, cell: Cell) -> CellId:
        """Store a copy of the cell (under its own identifier if it carries one) and return its identifier."""
    def get_id_by_name(self, name: str) -> Optional[CellId]:
        """The identifier the name resolves to, or None."""
    def get_cell_by_name(self, name: str) -> Optional[Cell]:
        """Return a copy of the cell named `name` (with the library's technology bound), or `None`."""
    def set_technology(self, tech: Technology) -> None:
        """Attach (or replace) the technology associated with this library."""
    def layer_id_by_name(self, name: str) -> Optional[LayerId]:
        """Look up the `LayerId` for a layer by its human-readable name."""
    def copy_cell_from(self, other: Library, cell_id: CellId) -> CellId:
        """Copy a cell and its hierarchy from `other` (cells matched by name); returns its identifier here."""
    def add_shape_to_cell(self, cell_id: CellId, layer_id: LayerId, shape: Shape) -> bool:
        """Add a shape through the interaction-cache check; False (diagnostic on stderr) when rejected."""
    def add_shape_to_cell_unchecked(self, cell_id: CellId, layer_id: LayerId, shape: Shape) -> bool:
        """Add a shape without checking, keeping caches current; False when the cell is missing."""
    def add_instance_to_cell(self, parent_id: CellId, child_id: CellId, instance: Instance) -> bool:
        """Add an instance, recording the parent on the child; False when a cell is missing or for a cycle."""
    def rebuild_cache_for_cell(self, cell_id: CellId) -> None:
        """Rebuild the cell's interaction cache and padded keep-out boundary (no-op without a technology)."""

@final
class Cell:
    """A cell: shapes by layer and instances, with an optional attached Technology."""
    def __new__(cls, name: str, tech: Optional[Technology] = None) -> Cell: ...
    @property
    def has_tech(self) -> bool:
        """A technology is attached."""
    @property
    def auto_check(self) -> bool:
        """Toggles automatic DRC checking for `add_shape`."""
    @auto_check.setter
    def auto_check(self, on: bool) -> None: ...
    def add_shape(self, layer_id: LayerId | str, shape: Shape, check: Optional[bool] = None) -> None:
        """Adds a shape; `layer_id` is a LayerId or a layer name of the attached technology."""
    def attach_tech(self, tech: Technology) -> None:
        """Bind a (copy of a) Technology to the cell."""
    def detach_tech(self) -> None:
        """Remove the bound technology."""
    def min_width(self, layer: LayerId) -> Optional[int]:
        """Largest `MinWidth` rule (DBU) for `layer`, pulled from the attached technology."""
    def min_spacing(self, a: LayerId, b: LayerId) -> Optional[int]:
        """Largest `MinSpacing` rule (DBU) for the layer pair `(a, b)`."""
    def min_enclosure(self, outer: LayerId, inner: LayerId) -> Optional[int]:
        """Largest `MinEnclosure` rule (DBU) where `outer` encloses `inner`."""
    def ensure_layer(self, layer_id: LayerId) -> None:
        """Ensures a layer with `layer_id` exists in the cell (empty if new)."""
    def get_layers(self) -> list[LayerId]:
        """One LayerId per layer entry (order unspecified)."""
    def get_shapes_on_layer(self, layer_id: LayerId) -> list[Shape]:
        """Copies of the layer's shapes in insertion order; [] for a missing layer."""
    def add_instance(self, instance: Instance, library: Library | Any) -> None:
        """Add an instance to the cell; `library` is a Library or an object whose `_inner` is one."""
    def place_relative(self, anchor: Shape | Cell | Instance, anchor_layer: LayerId, new_layer: LayerId,
                       size: tuple[int, int], side: str, align: str = "center", gap: Gap | int | None = None,
                       lib: Library | Any | None = None) -> Shape:
        """Place a (w, h) rectangle next to `anchor` on `side`, aligned, `gap` away; adds and returns it."""
    def place_instance_relative(self, anchor: Shape | Cell | Instance, child_id: CellId, name: str, side: str,
                                align: str = "center", gap: Gap | int | None = None,
                                lib: Library | Any | None = None) -> Optional[Instance]:
        """Place an instance of `child_id` next to `anchor` (gap None: slid onto the keep-out); None if illegal."""
    def add_shape_with_enclosure(self, inner_layer: LayerId | str, inner_shape: Shape, outer_layer: LayerId | str,
                                 enclosure: int) -> None:
        """Add `inner_shape` and a rectangle around it on `outer_layer`, `enclosure` DBU larger on every side."""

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
    def __new__(cls, vertices: Sequence[Vertex]) -> Polygon: ...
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

@final
class Instance:
    """A placement of a cell: name, cell identifier, offset and orientation."""
    def __new__(cls, name: str, cell_id: CellId, x: int, y: int, orientation: Orientation) -> Instance: ...
    @property
    def name(self) -> str:
        """The instance name."""
    @property
    def x(self) -> int:
        """X component of the instance's translation offset (DBU)."""
    @property
    def y(self) -> int:
        """Y component of the instance's translation offset (DBU)."""

@final
class Gap:
    """A clearance for relative placement (no constructor)."""
    @staticmethod
    def from_aabb(g: int) -> Gap:
        """`g` DBU clearance from the anchor's AABB edge."""
    @staticmethod
    def from_drc(g: int) -> Gap:
        """`g` DBU clearance from the DRC keep-out boundary (minimum legal spacing at `g = 0`)."""

@final
class Design:
    """A library paired with the technology it is built for."""
    def __new__(cls, tech: Technology, lib: Library) -> Design: ...

@final
class SourceContext:
    """A location in a Python script: where a shape was created or where a check
    was invoked. Reports show it as a note under the violation."""
    def __new__(cls, filename: str, line: int, column: int, source_line: str) -> SourceContext: ...
    def __repr__(self) -> str:
        """SourceContext(file:line, "source line")."""

@final
class DrcViolation:
    """One DRC finding (no constructor)."""
    @property
    def message(self) -> str:
        """The check's one-line message."""
    @property
    def is_error(self) -> bool:
        """True when the rule's severity is Error."""
    @property
    def layer_id(self) -> tuple[int, int]:
        """The rule's primary layer as a tuple (layer, datatype)."""
    @property
    def cell_name(self) -> str:
        """Name of the checked cell."""
    @property
    def rule_name(self) -> str:
        """Name of the rule that failed."""
    @property
    def actual_dbu(self) -> float:
        """The measured value."""
    @property
    def deficit_dbu(self) -> float:
        """How far the measurement falls short."""
    @property
    def required_dbu(self) -> int:
        """The value the rule requires (0 for angle findings)."""
    def render(self, color: bool = True) -> str:
        """Render this violation as a rich diagnostic string (ANSI colour unless `color=False`)."""
    def __str__(self) -> str:
        """The coloured rendering."""
    def __repr__(self) -> str:
        """DrcViolation([error] rule — kind in cell 'c' on layer n: message)."""

@final
class DrcReport:
    """The violations found by `check_min_width_cell`, with the place the check was
    invoked from (no constructor)."""
    def __len__(self) -> int:
        """Number of violations."""
    def __getitem__(self, idx: int, /) -> DrcViolation:
        """A copy of violation `idx` (negative counts from the end)."""
    @property
    def passed(self) -> bool:
        """True when no violation has severity Error."""
    @property
    def error_count(self) -> int:
        """Number of Error violations."""
    @property
    def warning_count(self) -> int:
        """Number of Warning violations."""
    def render(self, color: bool = True) -> str:
        """Render the full report as rich diagnostics; pass `color=False` when writing
        to a file or a terminal without ANSI colour support."""
    def summary(self, color: bool = True) -> str:
        """Render just the summary diagnostic (one line per violation, or a pass message).

        Useful when you want the compact summary without the full per-violation detail."""
    def __str__(self) -> str:
        """The coloured rendering."""
    def __repr__(self) -> str:
        """DrcReport(passed=True) or DrcReport(errors=n, warnings=m)."""

@final
class DrcResult:
    """The outcome of `run_drc` (no constructor)."""
    def __len__(self) -> int:
        """Number of violations."""
    def __getitem__(self, idx: int, /) -> DrcViolation:
        """A copy of violation `idx` (negative counts from the end)."""
    @property
    def passed(self) -> bool:
        """True when no violation has severity Error."""
    @property
    def error_count(self) -> int:
        """Number of Error violations."""
    @property
    def warning_count(self) -> int:
        """Number of Warning violations."""
    @property
    def violations(self) -> list[DrcViolation]:
        """The violations, in order (new copies)."""
    @property
    def skipped(self) -> list[tuple[str, str]]:
        """The rules that were not evaluated, as (rule name, reason) tuples, in order."""
    def render(self, color: bool = True) -> str:
        """Render all violations as a rich diagnostic report, closed by a summary (and a
        note on skipped rules); pass `color=False` for plain text."""
    def __str__(self) -> str:
        """The coloured rendering."""
    def __repr__(self) -> str:
        """DrcResult(passed=True) or DrcResult(errors=n, warnings=m, skipped=k)."""

@final
class LayerDef:
    """A read-only snapshot of one technology layer (no constructor)."""
    @property
    def name(self) -> str:
        """The layer name."""
    @property
    def layer(self) -> int:
        """Layer number."""
    @property
    def datatype(self) -> int:
        """Datatype number."""
    @property
    def abbrev(self) -> str:
        """The abbreviation; empty when the layer has none."""

@final
class ViaLayer:
    """A via: bottom, cut and top layer numbers (no constructor)."""
    @property
    def bottom(self) -> int:
        """Bottom layer number."""
    @property
    def cut(self) -> int:
        """Cut layer number."""
    @property
    def top(self) -> int:
        """Top layer number."""

@final
class ElectricalParameter:
    """One electrical parameter of a layer (no constructor)."""
    @property
    def kind(self) -> str:
        """"SheetResistance" or "ContactResistance"."""
    @property
    def layer(self) -> int:
        """Layer number."""
    @property
    def value(self) -> float:
        """The value as given."""

@final
class DrcRule:
    """A DRC rule from the technology file."""
    @staticmethod
    def min_width(name: str, layer: LayerId, threshold_dbu: int) -> DrcRule:
        """Build a MinWidth rule for a single layer."""
    @staticmethod
    def min_spacing_intra(name: str, layer: LayerId, threshold_dbu: int) -> DrcRule:
        """Build a same-layer MinSpacing rule."""
    @staticmethod
    def min_spacing_inter(name: str, layer: LayerId, other: LayerId, threshold_dbu: int) -> DrcRule:
        """Build a cross-layer MinSpacing rule between two different layers."""
    @staticmethod
    def min_enclosure(name: str, outer: LayerId, inner: LayerId, amount_dbu: int) -> DrcRule:
        """Build a MinEnclosure rule: `outer` must enclose `inner` by at least `amount_dbu` on every side."""
    @property
    def name(self) -> str:
        """The rule name."""
    @property
    def kind_name(self) -> str:
        """String tag of the rule kind, e.g. "MinWidth", "MinSpacing", "MinEnclosure"."""
    @property
    def threshold_dbu(self) -> Optional[int]:
        """Threshold in DBU for length-based rules; None for area/grid/angle rules."""
    @property
    def area_threshold_dbu2(self) -> Optional[int]:
        """Area threshold in DBU² (only set for MinArea rules)."""
    @property
    def primary_layer_id(self) -> tuple[int, int]:
        """Primary layer ID that this rule applies to."""
    @property
    def other_layer_id(self) -> Optional[tuple[int, int]]:
        """Secondary layer ID (only for inter-layer rules like MinEnclosure, MinSpacing between layers)."""
    @property
    def severity(self) -> str:
        """"Error" or "Warning"."""

@final
class RuleList:
    """Sequence of DRC rules with table output (no constructor)."""
    def __len__(self) -> int:
        """Number of rules."""
    def __getitem__(self, idx: int, /) -> DrcRule:
        """A copy of rule `idx` (negative counts from the end)."""
    def __iter__(self) -> Iterator[DrcRule]:
        """An iterator over a copy of the list."""

@final
class LegalizeConfig:
    """Legalizer settings; sizes must be grid_size * 2^n. Immutable."""
    def __new__(
        cls, step_size: int, grid_size: int, min_width: Optional[int] = None, outward: bool = False
    ) -> LegalizeConfig:
        """ValueError for an invalid step size or a min_width of 0."""
    @property
    def step_size(self) -> int: ...
    @property
    def effective_step_size(self) -> int:
        """The stored step size."""
    @property
    def grid_size(self) -> int: ...
    @property
    def min_width(self) -> Optional[int]: ...
    @property
    def outward(self) -> bool: ...
    def with_step_size(self, step_size: int) -> LegalizeConfig:
        """Set the step size (quadtree resolution). Must be grid_size * 2^n."""
    def with_min_explode_size(self, min_explode_size: int) -> LegalizeConfig:
        """Set the minimum explode size for violation repair precision."""
    @staticmethod
    def from_technology(tech: Technology, layer_id: LayerId) -> LegalizeConfig:
        """Create a LegalizeConfig from a Technology and LayerId."""
