"""Pictures of cells: SVG or PNG, in files and inline in notebooks."""
from __future__ import annotations

import os
from typing import Literal, Optional, Sequence, Union, overload

from qel_zun._core import CellId, DrcResult, LayerId, Library, Technology
from qel_zun._ext import render_picture
from qel_zun.layer_properties import LayerProperties

__all__ = ["render", "show", "Picture"]

Layers = Union[LayerProperties, Sequence[LayerId], None]
Window = Optional[tuple[int, int, int, int]]


@overload
def render(lib: Library, top: Union[CellId, str], *, tech: Optional[Technology] = None, layers: Layers = None,
           drc: Optional[DrcResult] = None, size: tuple[int, int] = (800, 600), window: Window = None,
           format: Literal["svg"] = "svg") -> str: ...
@overload
def render(lib: Library, top: Union[CellId, str], *, tech: Optional[Technology] = None, layers: Layers = None,
           drc: Optional[DrcResult] = None, size: tuple[int, int] = (800, 600), window: Window = None,
           format: Literal["png"]) -> bytes: ...
def render(lib: Library, top: Union[CellId, str], *, tech: Optional[Technology] = None, layers: Layers = None,
           drc: Optional[DrcResult] = None, size: tuple[int, int] = (800, 600), window: Window = None,
           format: str = "svg") -> Union[str, bytes]:
    """The hierarchy under `top` (a CellId or a cell name) drawn as the
    viewer draws it, as SVG text (format="svg") or PNG bytes ("png").

    `tech` gives the layer styles and halos (default: the library's
    technology); `layers` is a LayerProperties (from load_layer_properties:
    its colours, fills and visibility) or a sequence of LayerIds to draw
    (the others hidden); `drc` a DrcResult drawn as markers with the rule
    halos; `size` the picture in pixels (1..16384 a side, 2**26 pixels at most); `window` the box
    (x0, y0, x1, y1) in DBU to show (default: the whole cell with a margin)."""
    if format not in ("svg", "png"):
        raise ValueError(f"format must be 'svg' or 'png', not {format!r}")
    width, height = size
    ids: list[LayerId] = []
    styles = []
    only: Optional[list[LayerId]] = None
    if isinstance(layers, LayerProperties):
        ids, styles = layers.layer_ids(), layers.styles()
    elif layers is not None:
        only = list(layers)
    box = None if window is None else [int(v) for v in window]
    return render_picture(lib, top, tech, drc, width, height, box, format == "png", ids, styles, only)


class Picture:
    """A cell's picture for notebooks: Jupyter shows it inline through
    `_repr_svg_` / `_repr_png_`; `svg()`, `png()` and `save(path)` give it
    to files. Drawn when first asked for, from a snapshot of the arguments'
    state at that time."""

    def __init__(self, lib: Library, top: Union[CellId, str], *, tech: Optional[Technology] = None,
                 layers: Layers = None, drc: Optional[DrcResult] = None, size: tuple[int, int] = (800, 600),
                 window: Window = None) -> None:
        self._lib, self._top, self._tech, self._layers = lib, top, tech, layers
        self._drc, self._size, self._window = drc, size, window
        self._svg: Optional[str] = None
        self._png: Optional[bytes] = None

    def svg(self) -> str:
        if self._svg is None:
            self._svg = render(self._lib, self._top, tech=self._tech, layers=self._layers, drc=self._drc,
                               size=self._size, window=self._window, format="svg")
        return self._svg

    def png(self) -> bytes:
        if self._png is None:
            self._png = render(self._lib, self._top, tech=self._tech, layers=self._layers, drc=self._drc,
                               size=self._size, window=self._window, format="png")
        return self._png

    def _repr_svg_(self) -> str:
        return self.svg()

    def _repr_png_(self) -> bytes:
        return self.png()

    def save(self, path: Union[str, "os.PathLike[str]"]) -> None:
        """Writes the PNG for a path ending in .png, the SVG otherwise."""
        p = os.fspath(path)
        if p.lower().endswith(".png"):
            with open(p, "wb") as f:
                f.write(self.png())
        else:
            with open(p, "w", encoding="utf-8") as f:
                f.write(self.svg())


def show(lib: Library, top: Union[CellId, str], *, tech: Optional[Technology] = None, layers: Layers = None,
         drc: Optional[DrcResult] = None, size: tuple[int, int] = (800, 600), window: Window = None) -> Picture:
    """A Picture of `top` that notebooks show inline (arguments as for render)."""
    return Picture(lib, top, tech=tech, layers=layers, drc=drc, size=size, window=window)
