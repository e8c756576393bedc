"""File functions of the package that take `os.PathLike` paths as well as
`str`: the same calls as `qel_zun._core`'s, with the path passed through
`os.fspath` (bytes paths are decoded as Python decodes file names, so every
name `os.listdir` gives opens). The GDS functions can show a progress bar."""
from __future__ import annotations

import os
import sys
from typing import Any, Callable, Optional, Union

from qel_zun import _core, _ext
from qel_zun._core import Design, Library, Technology

StrPath = Union[str, "os.PathLike[str]"]


def _path(path: StrPath) -> str:
    p = os.fspath(path)
    return os.fsdecode(p) if isinstance(p, bytes) else p


# Files above this size show a bar by default (on a terminal).
_BAR_BYTES = 100 << 20


class _ByteBar:
    """A tqdm bar over bytes, driven by the engine's (done, total) reports.

    `shown_from`: the bar appears only once the file is known to be at
    least this large (0: at once); until then nothing is drawn."""

    def __init__(self, desc: str, shown_from: int) -> None:
        self._desc = desc
        self._shown_from = shown_from
        self._bar: Any = None

    def __call__(self, done: int, total: int) -> None:
        if self._bar is None:
            if max(done, total) < self._shown_from:
                return
            from tqdm import tqdm

            self._bar = tqdm(total=total or None, unit="B", unit_scale=True, unit_divisor=1024, desc=self._desc)
        if total and self._bar.total != total:
            self._bar.total = total
            self._bar.refresh()
        self._bar.update(done - self._bar.n)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()


def _byte_bar(desc: str, progress: Optional[bool]) -> Optional[_ByteBar]:
    if progress is False or (progress is None and not sys.stderr.isatty()):
        return None
    return _ByteBar(desc, 0 if progress else _BAR_BYTES)


def _with_bar(desc: str, progress: Optional[bool], call: Callable[[Optional[_ByteBar]], Any]) -> Any:
    bar = _byte_bar(desc, progress)
    try:
        return call(bar)
    finally:
        if bar is not None:
            bar.close()


def read_gds_file(path: StrPath, *, progress: Optional[bool] = None) -> tuple[Library, int]:
    """Read a GDSII file into a new Library and return it with the file's scale
    in database units per micrometre (`qel_zun._core.read_gds_file`); `path` is
    a `str` or an `os.PathLike`.

    `progress`: True shows a bar over the bytes read, False none, None one on
    a terminal for files over 100 MB. With a bar the file is read with the
    interpreter lock released (other Python threads run on; Ctrl-C still
    stops the read)."""
    p = _path(path)
    if progress is False or (progress is None and not sys.stderr.isatty()):
        return _core.read_gds_file(p)
    result: tuple[Library, int] = _with_bar("read_gds_file", progress, lambda bar: _ext._read_gds_file(p, bar))
    return result


def write_gds_file(design: Design, path: StrPath, *, progress: Optional[bool] = None) -> None:
    """Write the design's library to a GDSII file (`qel_zun._core.write_gds_file`);
    `path` is a `str` or an `os.PathLike`.

    `progress`: True shows a bar over the bytes written, False none, None one
    on a terminal once the file passes 100 MB. With a bar the file is written
    with the interpreter lock released (Ctrl-C still stops the write, leaving
    any file already there untouched)."""
    p = _path(path)
    if progress is False or (progress is None and not sys.stderr.isatty()):
        _core.write_gds_file(design, p)
        return
    _with_bar("write_gds_file", progress, lambda bar: _ext._write_gds_file(design, p, bar))


def load_tech_file(path: StrPath) -> Technology:
    """Load a Virtuoso `.tf` technology file (`qel_zun._core.load_tech_file`);
    `path` is a `str` or an `os.PathLike`."""
    return _core.load_tech_file(_path(path))
