"""check_design on other processes: tile records sent through a
concurrent.futures executor or a Dask distributed client.

The engine plans the tiles exactly as the threaded check does and packs each
one as a flat byte record (qel_zun._ext packs and merges them); this module
only submits `check_tile_job(rules, job)` per record, waits, and hands the
result records back in job order. Nothing but bytes crosses to the workers,
so a worker needs this package installed (the same version) and nothing else.

Lost work is redone, never dropped or counted twice:
- a Dask worker that dies has its tasks rescheduled by the scheduler;
- a concurrent.futures pool that breaks (a process pool whose worker died,
  BrokenExecutor) fails every job it still held: those jobs are checked
  again here, in this process, on a thread per core.
Ctrl-C (or any error) while waiting cancels the futures not yet finished.
"""
from __future__ import annotations

import os
import sys
from concurrent import futures as cf
from typing import Any, Callable, Optional

from qel_zun import _ext

# What each job runs on a worker: a function importable there by name.
_TILE_JOB: Callable[[bytes, bytes], bytes] = _ext.check_tile_job


def _cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _dask_client(executor: Any) -> bool:
    """True for a distributed.Client (checked only when distributed is loaded:
    a client cannot exist otherwise, and dask stays optional)."""
    distributed = sys.modules.get("distributed")
    return distributed is not None and isinstance(executor, distributed.Client)


def worker_count(executor: Any) -> int:
    """How many jobs the executor runs at once, as far as it tells (the
    number the tiles are planned for)."""
    if _dask_client(executor):
        workers = executor.scheduler_info().get("workers", {})
        return max(1, sum(int(w.get("nthreads", 1)) for w in workers.values()))
    count = getattr(executor, "_max_workers", None)
    return count if isinstance(count, int) and count > 0 else _cores()


class JobRunner:
    """run_jobs(rules, jobs) -> results for the engine, over one executor;
    progress(done, total) counts finished tiles over all calls."""

    def __init__(self, executor: Any, progress: Optional[Callable[[int, int], None]]) -> None:
        if not _dask_client(executor) and not callable(getattr(executor, "submit", None)):
            raise TypeError("executor must be a concurrent.futures.Executor or a distributed.Client")
        self.executor = executor
        self.progress = progress
        self.done = 0
        self.total = 0

    def _tick(self, finished: int = 1) -> None:
        self.done += finished
        if self.progress is not None:
            self.progress(self.done, self.total)

    def __call__(self, rules: bytes, jobs: list[bytes]) -> list[bytes]:
        self.total += len(jobs)
        if self.progress is not None:
            self.progress(self.done, self.total)
        if _dask_client(self.executor):
            return self._run_dask(rules, jobs)
        return self._run_futures(rules, jobs)

    def _run_futures(self, rules: bytes, jobs: list[bytes]) -> list[bytes]:
        results: list[Optional[bytes]] = [None] * len(jobs)
        lost: list[int] = []
        pending: dict[cf.Future[bytes], int] = {}
        try:
            try:
                for i, job in enumerate(jobs):
                    pending[self.executor.submit(_TILE_JOB, rules, job)] = i
            except cf.BrokenExecutor:
                lost.extend(range(len(pending), len(jobs)))   # never submitted
            while pending:
                # Short waits keep Ctrl-C answered promptly on every platform.
                finished, _ = cf.wait(pending, timeout=0.1, return_when=cf.FIRST_COMPLETED)
                for future in finished:
                    i = pending.pop(future)
                    try:
                        results[i] = future.result()
                    except cf.BrokenExecutor:
                        lost.append(i)
                        continue
                    self._tick()
        except BaseException:
            for future in pending:
                future.cancel()
            raise
        if lost:
            self._redo_here(rules, jobs, sorted(lost), results)
        return _complete(results)

    def _redo_here(self, rules: bytes, jobs: list[bytes], lost: list[int], results: list[Optional[bytes]]) -> None:
        """The jobs a broken pool lost, checked again in this process (the
        engine releases the interpreter lock on pool threads)."""
        with cf.ThreadPoolExecutor(max_workers=_cores()) as local:
            pending = {local.submit(_ext.check_tile_job, rules, jobs[i]): i for i in lost}
            try:
                while pending:
                    finished, _ = cf.wait(pending, timeout=0.1, return_when=cf.FIRST_COMPLETED)
                    for future in finished:
                        results[pending.pop(future)] = future.result()
                        self._tick()
            except BaseException:
                for future in pending:
                    future.cancel()
                raise

    def _run_dask(self, rules: bytes, jobs: list[bytes]) -> list[bytes]:
        import distributed

        client = self.executor
        # The rules go to every worker once; each task names them by key.
        shared = client.scatter(rules, broadcast=True, hash=False)
        tasks = client.map(_TILE_JOB, [shared] * len(jobs), jobs, pure=False)
        index = {task.key: i for i, task in enumerate(tasks)}
        results: list[Optional[bytes]] = [None] * len(jobs)
        try:
            for task in distributed.as_completed(tasks):
                results[index[task.key]] = task.result()
                self._tick()
        except BaseException:
            client.cancel(tasks)
            raise
        return _complete(results)


def _complete(results: list[Optional[bytes]]) -> list[bytes]:
    done = [r for r in results if r is not None]
    if len(done) != len(results):
        raise RuntimeError("a tile job finished without a result")
    return done
