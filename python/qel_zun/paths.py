"""File functions of the package that take `os.PathLike` paths as well as
`str`: the same calls as `qel_zun._core`'s, with the path passed through
`os.fspath` (bytes paths are decoded as Python decodes file names, so every
name `os.listdir` gives opens)."""
from __future__ import annotations

import os
from typing import Union

from qel_zun import _core
from qel_zun._core import Design, Library, Technology

StrPath = Union[str, "os.PathLike[str]"]


def _path(path: StrPath) -> str:
    p = os.fspath(path)
    return os.fsdecode(p) if isinstance(p, bytes) else p


def read_gds_file(path: StrPath) -> tuple[Library, int]:
    """Read a GDSII file into a new Library and return it with the file's scale
    in database units per micrometre (`qel_zun._core.read_gds_file`); `path` is
    a `str` or an `os.PathLike`."""
    return _core.read_gds_file(_path(path))


def write_gds_file(design: Design, path: StrPath) -> None:
    """Write the design's library to a GDSII file (`qel_zun._core.write_gds_file`);
    `path` is a `str` or an `os.PathLike`."""
    _core.write_gds_file(design, _path(path))


def load_tech_file(path: StrPath) -> Technology:
    """Load a Virtuoso `.tf` technology file (`qel_zun._core.load_tech_file`);
    `path` is a `str` or an `os.PathLike`."""
    return _core.load_tech_file(_path(path))
