"""Whole-hierarchy and whole-cell design-rule checks (keyword handling over the engine calls)."""
from __future__ import annotations

import os
import sys
from typing import Any, Callable, Optional, Union, overload

from qel_zun import _ext, cluster
from qel_zun._core import Cell, CellId, DrcResult, Library, Technology


def _all_cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _progress_bar(progress: Optional[bool]) -> tuple[Optional[Callable[[int, int], None]], Any]:
    """A callable(done, total) driving a tqdm bar over the tiles, and the bar.

    progress=None shows the bar only on a terminal and only once the check
    has run for two seconds (tqdm's delay)."""
    if progress is False or (progress is None and not sys.stderr.isatty()):
        return None, None
    from tqdm import tqdm

    bar = tqdm(total=0, unit="tile", desc="check_design", delay=0 if progress else 2.0, leave=bool(progress))

    def update(done: int, total: int) -> None:
        if bar.total != total:
            bar.total = total
            bar.refresh()
        bar.update(done - bar.n)

    return update, bar


def _cell_tech(top: Union[CellId, str, Technology, None], tech: Optional[Technology]) -> Optional[Technology]:
    """check_design(cell, tech): the technology given second (or as tech=)."""
    if isinstance(top, Technology) and tech is None:
        return top
    if top is not None:
        raise TypeError("check_design(cell, tech): a cell takes a technology, not a top cell")
    return tech


def _top_cell(top: Union[CellId, str, Technology, None]) -> Union[CellId, str]:
    if top is None or isinstance(top, Technology):
        raise TypeError("check_design(lib, top, tech): a library needs the top cell (a CellId or a name)")
    return top


@overload
def check_design(lib: Library, top: Union[CellId, str], tech: Optional[Technology] = None, *,
                 threads: Optional[int] = None, progress: Optional[bool] = None,
                 tile_size: int = 0, executor: Any = None) -> DrcResult: ...
@overload
def check_design(lib: Cell, top: Optional[Technology] = None, tech: Optional[Technology] = None, *,
                 threads: Optional[int] = None, progress: Optional[bool] = None,
                 tile_size: int = 0, executor: Any = None) -> DrcResult: ...
def check_design(lib: Union[Library, Cell], top: Union[CellId, str, Technology, None] = None,
                 tech: Optional[Technology] = None, *, threads: Optional[int] = None,
                 progress: Optional[bool] = None, tile_size: int = 0, executor: Any = None) -> DrcResult:
    """Check every rule of `tech` over a whole hierarchy or a flat cell.

    `check_design(lib, top, tech=None)`: everything under `top` (a CellId or a
    cell name) in top coordinates, with the library's technology when `tech`
    is None. `check_design(cell, tech)`: the cell's own shapes, with the
    cell's technology when `tech` is None.

    The violations equal, as a set, those of `run_drc(flatten(lib, top), tech)`
    (for a cell: of `run_drc(cell, tech)`, exactly); each distinct cell is
    checked once per orientation (and grid phase), and only instances that
    come within the largest rule reach of other geometry are checked in
    context. The geometry checked in place is split into tiles that
    `threads` threads check (None: all cores); each finding is reported by
    the one tile that owns it (under the classic reading of the rules; the
    foundry reading checks in one piece). Violations are sorted by rule (implicit grid
    rules, implicit angle rules, then the technology's rules in order), then
    by position (the geometry's coordinates), then layer and message.

    The interpreter lock is released while the engine works: other Python
    threads run on, and one that changes the library or cell meanwhile gets
    RuntimeError. Ctrl-C stops the check within a tile (KeyboardInterrupt).
    `progress`: True shows a bar over the tiles, False none, None one on a
    terminal once the check has run for two seconds. KeyError for an unknown
    cell; ValueError without a technology, for a cyclic hierarchy, or for
    threads below 1.

    `executor`: a concurrent.futures.Executor or a Dask distributed.Client
    that checks the tiles instead of local threads: the same tiles, each
    sent as one byte record, and the same result (see qel_zun.cluster).
    `threads` then is the number of workers the tiles are planned for (None:
    as many as the executor runs at once). The lock is then held while the
    tiles are planned and merged, and the calling thread waits for the
    workers in Python (Ctrl-C cancels the jobs not yet finished)."""
    if executor is not None:
        runner = cluster.JobRunner(executor, None)
        count = cluster.worker_count(executor) if threads is None else threads
    else:
        count = _all_cores() if threads is None else threads
    if count < 1:
        raise ValueError("threads must be at least 1")
    update, bar = _progress_bar(progress)
    try:
        if executor is not None:
            runner.progress = update
            if isinstance(lib, Cell):
                return _ext._check_cell_remote(lib, _cell_tech(top, tech), count, tile_size, runner)
            return _ext._check_design_remote(lib, _top_cell(top), tech, count, tile_size, runner)
        if isinstance(lib, Cell):
            return _ext._check_cell_tiled(lib, _cell_tech(top, tech), count, tile_size, update)
        return _ext._check_design_tiled(lib, _top_cell(top), tech, count, tile_size, update)
    finally:
        if bar is not None:
            bar.close()
