"""Layer colours from KLayout layer-property files (.lyp)."""
from __future__ import annotations

import os
import re
from dataclasses import dataclass
from typing import Iterator, Optional, Union

from qel_zun._core import FillStyle, LayerId, LayerStyle, Technology
from qel_zun._ext import styled_technology
from qel_zun._xml_file import read_xml_root

__all__ = ["LayerProperty", "LayerProperties", "load_layer_properties"]

# .lyp files are small; a bigger one is not a layer-property file.
_MAX_FILE_BYTES = 64 * 1024 * 1024


@dataclass(frozen=True)
class LayerProperty:
    """One layer's entry: where it comes from, how it is drawn."""
    layer: int
    datatype: int
    name: str
    color: tuple[int, int, int]
    fill: FillStyle
    visible: bool
    dither_pattern: str  # as the file names it: "I<n>" (built-in) or "C<n>" (the file's own)

    @property
    def layer_id(self) -> LayerId:
        return LayerId(self.layer, self.datatype)

    def style(self) -> LayerStyle:
        r, g, b = self.color
        return LayerStyle(r, g, b, self.visible, self.fill, self.name)


class LayerProperties:
    """The layers of a .lyp file, one entry per (layer, datatype) in file order.

    `render(..., layers=props)` draws with these styles; for the viewer,
    `launch_viewer(Design(props.apply(tech), lib))`."""

    def __init__(self, entries: list[LayerProperty]) -> None:
        self._entries = list(entries)

    def __len__(self) -> int:
        return len(self._entries)

    def __iter__(self) -> Iterator[LayerProperty]:
        return iter(self._entries)

    def __repr__(self) -> str:
        return f"LayerProperties({len(self._entries)} layers)"

    def get(self, layer_id: LayerId) -> Optional[LayerProperty]:
        for e in self._entries:
            if e.layer == layer_id.layer and e.datatype == layer_id.datatype:
                return e
        return None

    def layer_ids(self) -> list[LayerId]:
        return [e.layer_id for e in self._entries]

    def styles(self) -> list[LayerStyle]:
        return [e.style() for e in self._entries]

    def apply(self, tech: Technology) -> Technology:
        """A copy of `tech` drawn in these styles: defined layers keep their
        names (rules and scripts find them by those), other layers are added
        under the file's names."""
        return styled_technology(tech, self.layer_ids(), self.styles())


# KLayout's built-in patterns by index: 0 solid, 1 hollow, 4..7 hatched
# leaning left ("\"), 8..11 leaning right ("/"); every other stipple
# (dots, crosses, bubbles) is a dither, which reads as a lighter solid fill.
_BUILTIN_FILLS = {0: FillStyle.Solid, 1: FillStyle.NoFill,
                  **{k: FillStyle.Diagonal for k in range(4, 8)},
                  **{k: FillStyle.DiagonalBack for k in range(8, 12)}}


def _pattern_fill(lines: list[str]) -> FillStyle:
    """A custom pattern's nearest fill style: full is solid, empty hollow,
    pure lines (every set bit continued by its neighbour in one direction)
    the matching hatch, anything else a dither (solid)."""
    rows = [line.strip() for line in lines if line.strip()]
    if not rows:
        return FillStyle.Solid
    h, w = len(rows), max(len(r) for r in rows)
    grid = [[x < len(r) and r[x] == "*" for x in range(w)] for r in rows]
    bits = [(x, y) for y in range(h) for x in range(w) if grid[y][x]]
    if not bits:
        return FillStyle.NoFill
    if len(bits) == w * h:
        return FillStyle.Solid

    def lines_along(dx: int, dy: int) -> bool:
        return all(grid[(y + dy) % h][(x + dx) % w] for x, y in bits)

    # Screen rows run downwards: "\" is (1, 1), world x + y = c (Diagonal).
    for (dx, dy), fill in (((1, 0), FillStyle.Horizontal), ((0, 1), FillStyle.Vertical),
                           ((1, 1), FillStyle.Diagonal), ((1, -1), FillStyle.DiagonalBack)):
        if lines_along(dx, dy):
            return fill
    return FillStyle.Solid


def _color(text: Optional[str]) -> Optional[tuple[int, int, int]]:
    m = re.fullmatch(r"\s*#([0-9a-fA-F]{6})(?:[0-9a-fA-F]{2})?\s*", text or "")
    if not m:
        return None
    v = int(m.group(1), 16)
    return (v >> 16) & 255, (v >> 8) & 255, v & 255


def _flag(text: Optional[str], default: bool) -> bool:
    if text is None:
        return default
    return text.strip().lower() == "true"


def load_layer_properties(path: Union[str, "os.PathLike[str]"]) -> LayerProperties:
    """Reads a KLayout .lyp file: each entry's layer/datatype (from its
    source, "L/D@1"), name, fill colour, dither pattern (mapped to the
    nearest FillStyle) and visibility (an entry marked invalid is hidden).
    The first valid entry of a layer wins. Entries without a concrete
    layer/datatype (wildcards, names only) are skipped. OSError when the
    file cannot be read, ValueError when it is not a layer-property file."""
    root = read_xml_root(path, kind="layer-property file", root_tag="layer-properties",
                         max_bytes=_MAX_FILE_BYTES, limit_text="64 MiB")

    custom: list[FillStyle] = []
    for pattern in root.iter("custom-dither-pattern"):
        custom.append(_pattern_fill([line.text or "" for line in pattern.iter("line")]))

    chosen: dict[tuple[int, int], tuple[LayerProperty, bool]] = {}
    for props in root.iter("properties"):
        source = props.findtext("source") or ""
        m = re.search(r"(?<![\w*])(\d+)/(\d+)(?![\w*])", source)
        if not m:
            continue
        layer, datatype = int(m.group(1)), int(m.group(2))
        if layer > 65535 or datatype > 65535:
            continue
        color = _color(props.findtext("fill-color")) or _color(props.findtext("frame-color")) or (128, 128, 128)
        dither = (props.findtext("dither-pattern") or "I0").strip()
        fill = FillStyle.Solid
        dm = re.fullmatch(r"([IC])(\d+)", dither)
        if dm and dm.group(1) == "I":
            fill = _BUILTIN_FILLS.get(int(dm.group(2)), FillStyle.Solid)
        elif dm and int(dm.group(2)) < len(custom):
            fill = custom[int(dm.group(2))]
        valid = _flag(props.findtext("valid"), True)
        visible = _flag(props.findtext("visible"), True) and valid
        name = (props.findtext("name") or "").strip() or f"{layer}/{datatype}"
        entry = LayerProperty(layer, datatype, name, color, fill, visible, dither)
        key = (layer, datatype)
        if key not in chosen or (valid and not chosen[key][1]):
            chosen[key] = (entry, valid)
    return LayerProperties([e for e, _ in chosen.values()])
