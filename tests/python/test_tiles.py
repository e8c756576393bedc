"""check_design on all cores: tiles forced small give exactly the untiled
findings (flat cells and hierarchies), the interpreter lock is released
while the engine works (a concurrent writer gets RuntimeError), progress
and interrupts reach the caller."""
import _thread
import random
import threading

import numpy as np
import pytest

from qel_zun import (Cell, DrcRule, Instance, LayerId, Library, Orientation, Shape, Technology, add_rectangles,
                     check_design, drc_to_json, run_drc)


def rules():
    tech = Technology()
    tech.add_rule(DrcRule.min_width("W1", LayerId(1), 60))
    tech.add_rule(DrcRule.min_spacing_intra("S1", LayerId(1), 70))
    tech.add_rule(DrcRule.min_spacing_inter("S1.2", LayerId(1), LayerId(2), 40))
    tech.add_rule(DrcRule.min_enclosure("E2.1", LayerId(2), LayerId(1), 10))
    tech.add_rule(DrcRule.min_width("W2", LayerId(2), 45))
    return tech


def random_cell(seed, count, extent, name="top"):
    rng = np.random.default_rng(seed)
    cell = Cell(name)
    for layer, datatype in ((1, 0), (1, 5), (2, 0)):
        xy = rng.integers(-extent // 2, extent, size=(count, 2))
        wh = rng.integers(20, 300, size=(count, 2))
        add_rectangles(cell, LayerId(layer, datatype), np.hstack([xy, xy + wh]), check=False)
    for _ in range(count // 10):   # jogged wires crossing many tiles
        x, y = (int(v) for v in rng.integers(-extent // 2, extent, size=2))
        cell.add_shape(LayerId(1), Shape.rect(x, y, x + 900, y + 50), check=False)
        cell.add_shape(LayerId(1), Shape.rect(x + 850, y, x + 900, y + 700), check=False)
    return cell


def random_hierarchy(top_count, top_extent):
    """A top cell of random shapes over six instances (two of them turned)
    of one random leaf; returns the library and the top's identifier."""
    lib = Library("L")
    leaf = lib.add_cell(random_cell(7, 40, 1500, "leaf"))
    top = random_cell(8, top_count, top_extent)
    for k in range(6):
        top.add_instance(Instance(f"i{k}", leaf, 1700 * k, 900 * (k % 2), Orientation.R0 if k % 3 else Orientation.R90),
                         lib)
    return lib, lib.add_cell(top)


def sorted_run_drc(cell, tech):
    """run_drc's findings in check_design's order: the untiled check with
    one tile (the size is larger than the cell)."""
    return check_design(cell, tech, threads=1, tile_size=10**9, progress=False)


@pytest.mark.parametrize("seed, tile_size, threads", [(1, 300, 2), (2, 700, 1), (3, 1500, 3)])
def test_tiled_flat_cell_equals_untiled(seed, tile_size, threads):
    tech = rules()
    cell = random_cell(seed, 200, 9000)
    whole = sorted_run_drc(cell, tech)
    assert len(whole) == len(run_drc(cell, tech)) > 50
    tiled = check_design(cell, tech, threads=threads, tile_size=tile_size, progress=False)
    assert drc_to_json(tiled) == drc_to_json(whole)     # every finding, geometry and order included
    assert tiled.skipped == whole.skipped
    # The cell's own technology serves when none is given.
    cell.attach_tech(tech)
    assert drc_to_json(check_design(cell, threads=threads, tile_size=tile_size, progress=False)) == drc_to_json(whole)


def test_tiled_hierarchy_equals_untiled():
    tech = rules()
    lib, top_id = random_hierarchy(120, 7000)
    whole = check_design(lib, top_id, tech, threads=1, progress=False)
    for threads, tile_size in ((1, 400), (2, 900)):
        got = check_design(lib, "top", tech, threads=threads, tile_size=tile_size, progress=False)
        assert drc_to_json(got) == drc_to_json(whole)
    assert len(whole) > 20


def test_arguments():
    tech = rules()
    cell = random_cell(4, 10, 1000)
    with pytest.raises(ValueError, match="needs a technology: the cell has none"):
        check_design(cell)
    with pytest.raises(ValueError, match="threads must be at least 1"):
        check_design(cell, tech, threads=0)
    with pytest.raises(TypeError, match="a cell takes a technology"):
        check_design(cell, "top")
    with pytest.raises(TypeError, match="needs the top cell"):
        check_design(Library("L"), tech)
    with pytest.raises(TypeError):
        check_design(cell, tech, 2)    # threads is keyword-only


def test_progress_callback_and_bar(capsys):
    tech = rules()
    cell = random_cell(5, 150, 9000)
    seen = []
    from qel_zun import _ext
    result = _ext._check_cell_tiled(cell, tech, 2, 500, lambda done, total: seen.append((done, total)))
    assert seen[-1][0] == seen[-1][1] > 10
    assert [d for d, _ in seen] == sorted(d for d, _ in seen)
    assert drc_to_json(result) == drc_to_json(sorted_run_drc(cell, tech))
    check_design(cell, tech, tile_size=500, progress=True)
    assert "check_design: 100%" in capsys.readouterr().err
    check_design(cell, tech, tile_size=500, progress=False)
    assert capsys.readouterr().err == ""


def test_writer_during_a_check_gets_runtime_error():
    """The check holds the cell for reading while the engine runs without the
    interpreter lock; a write from another thread meanwhile is refused at
    once, and the check's result is unharmed."""
    from qel_zun import _ext
    tech = rules()
    cell = random_cell(6, 150, 9000)
    lib = Library("L")
    lib.add_cell(random_cell(6, 150, 9000))
    started, written = threading.Event(), threading.Event()
    outcome = {}

    def hold(done, total):
        if not started.is_set():
            started.set()
            written.wait(10)

    def run(target, *args):
        outcome["result"] = _ext._check_cell_tiled(cell, tech, 2, 500, hold) if target is cell else \
            _ext._check_design_tiled(lib, "top", tech, 2, 500, hold)

    for target in (cell, lib):
        started.clear()
        written.clear()
        worker = threading.Thread(target=run, args=(target,))
        worker.start()
        assert started.wait(10)
        try:
            with pytest.raises(RuntimeError, match="Already borrowed"):
                if target is cell:
                    cell.add_shape(LayerId(1), Shape.rect(0, 0, 10, 10), check=False)
                else:
                    lib.add_cell(Cell("late"))
        finally:
            written.set()
            worker.join()
        assert len(outcome["result"]) > 0
    assert drc_to_json(outcome["result"]) == drc_to_json(check_design(lib, "top", tech, progress=False))


def test_interrupt_and_failing_progress_stop_the_check():
    tech = rules()
    cell = random_cell(9, 150, 9000)
    from qel_zun import _ext
    calls = []

    def interrupt_once(done, total):
        calls.append((done, total))
        if len(calls) == 1:
            _thread.interrupt_main()   # what Ctrl-C does: the next signal check raises

    with pytest.raises(KeyboardInterrupt):
        _ext._check_cell_tiled(cell, tech, 1, 200, interrupt_once)
    assert calls[0][0] < calls[0][1]

    def fail(done, total):
        raise ZeroDivisionError("stop here")

    with pytest.raises(ZeroDivisionError, match="stop here"):
        _ext._check_cell_tiled(cell, tech, 2, 200, fail)
