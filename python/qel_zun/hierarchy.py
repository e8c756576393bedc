"""Whole-hierarchy design-rule checks (keyword handling over the engine call)."""
from __future__ import annotations

from typing import Optional, Union

from qel_zun import _ext
from qel_zun._core import CellId, DrcResult, Library, Technology


def check_design(lib: Library, top: Union[CellId, str], tech: Optional[Technology] = None, *,
                 progress: bool = False) -> DrcResult:
    """Check every rule of `tech` (the library's technology when None) over the
    whole hierarchy under `top` (a CellId or a cell name), in top coordinates.

    The violations equal, as a set, those of `run_drc(flatten(lib, top), tech)`;
    each distinct cell is checked once per orientation (and grid phase), and only
    instances that come within the largest rule reach of other geometry are
    checked in context. Violations are sorted by rule (implicit grid rules,
    implicit angle rules, then the technology's rules in order), then by
    position (the geometry's coordinates), then layer and message. `progress`
    writes a line per checked cell to standard error; Ctrl-C stops the check
    between cells (KeyboardInterrupt). KeyError for an unknown cell;
    ValueError without a technology or for a cyclic hierarchy."""
    return _ext._check_design(lib, top, tech, progress)
