"""check_design with an executor: tiles go to a thread pool, a process pool
or a Dask cluster of two worker processes as byte records, and the result
equals the local run exactly, also when a worker dies mid-run; malformed
records are errors; Ctrl-C cancels what is still queued."""
import functools
import multiprocessing
import os
import signal
from concurrent import futures as cf

import distributed
import pytest

from qel_zun import Library, _ext, check_design, cluster, drc_to_json
from test_tiles import random_cell, random_hierarchy, rules, sorted_run_drc


@pytest.fixture(scope="module")
def dask_client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as local, distributed.Client(local) as client:
        yield client


@pytest.fixture(scope="module")
def flat():
    tech = rules()
    cell = random_cell(11, 250, 10000)
    return tech, cell, sorted_run_drc(cell, tech)


@pytest.fixture(scope="module")
def hierarchy():
    tech = rules()
    lib, _ = random_hierarchy(150, 8000)
    return tech, lib, check_design(lib, "top", tech, threads=1, progress=False)


def executor_of(kind, dask_client):
    if kind == "dask":
        return dask_client
    if kind == "threads":
        return cf.ThreadPoolExecutor(2)
    # Spawned, not forked: this process runs the Dask cluster's threads, and a
    # child forked while one of them holds a lock can hang on its first call.
    return cf.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn"))


@pytest.mark.parametrize("kind", ["threads", "processes", "dask"])
def test_equals_the_local_run(kind, dask_client, flat, hierarchy):
    executor = executor_of(kind, dask_client)
    try:
        tech, cell, whole = flat
        for tile_size in (600, 0):      # several tiles per worker; the chosen plan (one piece here)
            got = check_design(cell, tech, tile_size=tile_size, executor=executor, progress=False)
            assert drc_to_json(got) == drc_to_json(whole)
            assert got.skipped == whole.skipped
        tech, lib, whole = hierarchy
        got = check_design(lib, "top", tech, tile_size=700, executor=executor, progress=False)
        assert drc_to_json(got) == drc_to_json(whole)
    finally:
        if executor is not dask_client:
            executor.shutdown()
    assert len(flat[2]) > 100 and len(hierarchy[2]) > 20


def die_once(marker, rules_record, job):
    """A tile job whose first run anywhere kills its worker process."""
    try:
        fd = os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY)
    except FileExistsError:
        return _ext.check_tile_job(rules_record, job)
    os.close(fd)
    os._exit(3)


@pytest.mark.parametrize("kind", ["processes", "dask"])
def test_a_worker_that_dies_loses_and_doubles_nothing(kind, dask_client, flat, tmp_path, monkeypatch):
    """A process pool breaks: its lost tiles are checked again here. Dask
    reschedules the dead worker's tasks. Either way every tile counts once."""
    tech, cell, whole = flat
    marker = tmp_path / "died"
    monkeypatch.setattr(cluster, "_TILE_JOB", functools.partial(die_once, str(marker)))
    executor = executor_of(kind, dask_client)
    seen = []
    try:
        runner = cluster.JobRunner(executor, lambda done, total: seen.append((done, total)))
        got = _ext._check_cell_remote(cell, tech, 2, 600, runner)
    finally:
        if executor is not dask_client:
            executor.shutdown()
    assert marker.exists()          # a worker did die
    assert drc_to_json(got) == drc_to_json(whole)
    done, total = seen[-1]
    assert done == total > 8
    assert [d for d, _ in seen] == list(range(total + 1))


@pytest.mark.parametrize("record, cut", [("job", 0), ("job", 7), ("job", -1), ("rules", 3), ("rules", -2)])
def test_malformed_records_are_errors(flat, record, cut):
    tech, cell, _ = flat
    seen = {}

    def capture(rules_record, jobs):
        seen["rules"], seen["job"] = rules_record, jobs[0]
        return [_ext.check_tile_job(rules_record, job) for job in jobs]

    _ext._check_cell_remote(cell, tech, 1, 0, capture)
    good = dict(seen)
    good[record] = good[record][:cut]
    with pytest.raises(ValueError, match=f"malformed {'tile job' if record == 'job' else 'rules'} record"):
        _ext.check_tile_job(good["rules"], good["job"])
    with pytest.raises(TypeError, match="job must be bytes"):
        _ext.check_tile_job(seen["rules"], "text")


@pytest.mark.parametrize("answer, error", [
    (lambda rules, jobs: [b"QZT1junk"] * len(jobs), "malformed tile result record"),
    (lambda rules, jobs: [], "one result per job"),
    (lambda rules, jobs: ["text"] * len(jobs), "a tile result must be bytes"),
])
def test_bad_answers_are_errors(flat, answer, error):
    tech, cell, _ = flat
    with pytest.raises((ValueError, TypeError), match=error):
        _ext._check_cell_remote(cell, tech, 2, 600, answer)
    lib = Library("L")
    lib.add_cell(random_cell(11, 250, 10000))
    with pytest.raises((ValueError, TypeError), match=error):
        _ext._check_design_remote(lib, "top", tech, 2, 600, answer)


class Stalled(cf.Executor):
    """Accepts jobs and never runs them."""

    def __init__(self):
        self.futures = []

    def submit(self, fn, /, *args, **kwargs):
        self.futures.append(cf.Future())
        return self.futures[-1]


def test_ctrl_c_cancels_the_queued_jobs(flat):
    tech, cell, _ = flat
    executor = Stalled()
    signal.setitimer(signal.ITIMER_REAL, 0.3)
    previous = signal.signal(signal.SIGALRM, lambda *_: signal.raise_signal(signal.SIGINT))
    try:
        with pytest.raises(KeyboardInterrupt):
            check_design(cell, tech, tile_size=600, executor=executor, progress=False)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
    assert len(executor.futures) > 8
    assert all(f.cancelled() for f in executor.futures)


def test_arguments(flat):
    tech, cell, _ = flat
    with pytest.raises(TypeError, match="concurrent.futures.Executor or a distributed.Client"):
        check_design(cell, tech, executor=object())
    with cf.ThreadPoolExecutor(3) as executor:
        assert cluster.worker_count(executor) == 3
        with pytest.raises(ValueError, match="threads must be at least 1"):
            check_design(cell, tech, threads=0, executor=executor)
