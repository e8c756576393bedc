"""Technology files read as production tools read them: the keyword-only face
of qel_zun._ext's loader (path handling and the one warning of a load)."""
from __future__ import annotations

import os
import warnings

from qel_zun._core import Technology
from qel_zun._ext import _load_technology
from qel_zun.paths import _path


def load_technology(
    path: str | os.PathLike[str],
    *,
    layer_map: str | os.PathLike[str] | None = None,
    user_unit_um: float = 1.0,
    dbu_per_um: int | None = None,
) -> Technology:
    """Load a Virtuoso technology file with its OA constraint groups, controls,
    an optional stream layer map and its user unit; its rules read the
    foundry's way. What was skipped is warned once (UserWarning) and listed by
    `technology_load_summary(tech)`. Errors raise OSError naming the file,
    line and column; bad options raise ValueError."""
    mapped = None if layer_map is None else _path(layer_map)
    tech, warning = _load_technology(_path(path), mapped, user_unit_um, dbu_per_um)
    if warning is not None:
        warnings.warn(warning, UserWarning, stacklevel=2)
    return tech
