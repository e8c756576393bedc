"""Shapes of a layer in and out as numpy arrays.

Rectangles are rows `(x0, y0, x1, y1)` of an (n, 4) int32 array; polygons
are the rows `(x, y)` of an (m, 2) int32 vertex array cut by an int64 offset
array: polygon k has the vertices `offsets[k]:offsets[k + 1]`. The engine
inserts and reads the whole array in one call.
"""
from __future__ import annotations

from typing import TYPE_CHECKING, Any, NamedTuple, Optional, Union

from qel_zun import _ext
from qel_zun._core import Cell, LayerId, Shape

if TYPE_CHECKING:
    import numpy as np
    import numpy.typing as npt

# numpy is imported when an array function runs, so that importing the
# package does not need it.

LayerArg = Union[LayerId, str]

_I32_MIN = -(2**31)
_I32_MAX = 2**31 - 1


class ShapeArrays(NamedTuple):
    """The shapes of one layer, each kind in insertion order."""

    rectangles: npt.NDArray[np.int32]
    """(n, 4) corners x0, y0, x1, y1."""
    vertices: npt.NDArray[np.int32]
    """(m, 2) polygon vertices, polygon after polygon."""
    offsets: npt.NDArray[np.int64]
    """(k + 1,) where each polygon starts in `vertices`; the last is m."""
    paths: list[Shape]
    """The paths, as Shapes (a path is neither a rectangle nor a polygon)."""


def _integer_array(data: Any, name: str, columns: Optional[int], dtype: Any, low: int, high: int) -> Any:
    import numpy as np

    a = np.asarray(data)
    if a.size == 0:
        a = a.astype(dtype)
    if a.dtype.kind not in "iu":
        raise TypeError(f"{name} must hold integers, not {a.dtype}")
    if columns is None:
        if a.ndim != 1:
            raise ValueError(f"{name} must have shape (k,), not {a.shape}")
    elif a.ndim != 2 or a.shape[1] != columns:
        if a.size == 0 and a.ndim == 1:
            a = a.reshape(0, columns)
        else:
            raise ValueError(f"{name} must have shape (n, {columns}), not {a.shape}")
    if a.size and (int(a.min()) < low or int(a.max()) > high):
        raise OverflowError(f"{name} holds values outside the {np.dtype(dtype).name} range")
    return np.ascontiguousarray(a, dtype=dtype)


def shapes_array(cell: Cell, layer: LayerArg) -> ShapeArrays:
    """The shapes of `cell` on `layer` (a LayerId, or a name the cell's
    technology knows) as arrays: rectangles (n, 4) int32, polygon vertices
    (m, 2) int32 with int64 offsets, and the paths as Shapes."""
    import numpy as np

    rects, vertices, offsets, paths = _ext._layer_buffers(cell, layer)
    return ShapeArrays(np.frombuffer(rects, dtype=np.int32).reshape(-1, 4).copy(),
                       np.frombuffer(vertices, dtype=np.int32).reshape(-1, 2).copy(),
                       np.frombuffer(offsets, dtype=np.int64).copy(), paths)


def add_rectangles(cell: Cell, layer: LayerArg, array: npt.ArrayLike, check: Optional[bool] = None) -> None:
    """Add every row `(x0, y0, x1, y1)` of `array` (n, 4 integers within int32)
    to `cell` on `layer` as a rectangle. With a technology attached and the
    check on (`check` None follows the cell's auto_check), each goes through
    `Cell.add_shape`'s check and warnings; otherwise all go in at once.
    TypeError for non-integers, ValueError for another shape, OverflowError
    for values outside int32 (nothing is added then)."""
    import numpy as np

    corners = _integer_array(array, "array", 4, np.int32, _I32_MIN, _I32_MAX)
    _ext._add_rectangle_buffer(cell, layer, corners, check)


def add_polygons(cell: Cell, layer: LayerArg, vertices: npt.ArrayLike, offsets: npt.ArrayLike,
                 check: Optional[bool] = None) -> None:
    """Add polygons to `cell` on `layer`: polygon k has the rows
    `vertices[offsets[k]:offsets[k + 1]]` of an (m, 2) integer array;
    `offsets` starts at 0, never decreases and ends at m. Checks and warnings
    as `add_rectangles`; ValueError for malformed offsets."""
    import numpy as np

    vs = _integer_array(vertices, "vertices", 2, np.int32, _I32_MIN, _I32_MAX)
    os_ = _integer_array(offsets, "offsets", None, np.int64, -(2**63), 2**63 - 1)
    _ext._add_polygon_buffer(cell, layer, vs, os_, check)
