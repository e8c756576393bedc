"""read_gds_file and write_gds_file of the package with progress: the bar
reaches the file size, the results equal _core's, and the lock-free run
still answers Ctrl-C and a failing progress callable."""
import _thread
import struct

import numpy as np
import pytest

import qel_zun as qz
from qel_zun import _core, _ext

# Records whose payload is a time stamp (BGNLIB, BGNSTR): a write stamps the
# current time, so two writes of one library differ there only.
_TIMED = {0x01, 0x05}


def _untimed(data):
    out, pos = bytearray(), 0
    while pos + 4 <= len(data):
        size, rtype = struct.unpack_from(">HB", data, pos)
        assert size >= 4
        record = bytes(data[pos:pos + size])
        out += record[:4] + (bytes(size - 4) if rtype in _TIMED else record[4:])
        pos += size
    assert pos == len(data)
    return bytes(out)


def _design_with_rectangles(n, seed=1):
    lib = qz.Library("L")
    cell = qz.Cell("TOP")
    rng = np.random.default_rng(seed)
    lo = rng.integers(0, 10**6, size=(n, 2), dtype=np.int32)
    corners = np.concatenate([lo, lo + rng.integers(1, 500, size=(n, 2), dtype=np.int32)], axis=1)
    _ext._add_rectangle_buffer(cell, qz.LayerId(1), np.ascontiguousarray(corners, dtype=np.int32), False)
    lib.add_cell(cell)
    return qz.Design(qz.Technology(), lib)


@pytest.fixture(scope="module")
def big_file(tmp_path_factory):
    """A file of a million rectangles: long enough to read that the 50 ms
    poll lands in the middle of it."""
    path = tmp_path_factory.mktemp("gds") / "big.gds"
    _core.write_gds_file(_design_with_rectangles(10**6), str(path))
    return path


def test_bars_reach_the_file_size_and_results_equal_the_core_calls(tmp_path, capsys):
    design = _design_with_rectangles(2000)
    ours, theirs = tmp_path / "ours.gds", tmp_path / "theirs.gds"
    qz.write_gds_file(design, ours, progress=True)
    _core.write_gds_file(design, str(theirs))
    size = ours.stat().st_size
    err = capsys.readouterr().err
    assert "write_gds_file: 100%" in err
    assert _untimed(ours.read_bytes()) == _untimed(theirs.read_bytes())

    lib, scale = qz.read_gds_file(ours, progress=True)
    err = capsys.readouterr().err
    assert "read_gds_file: 100%" in err
    core_lib, core_scale = _core.read_gds_file(str(ours))
    assert scale == core_scale
    # Written back, both libraries give the same stream.
    again, core_again = tmp_path / "again.gds", tmp_path / "core_again.gds"
    _core.write_gds_file(qz.Design(qz.Technology(), lib), str(again))
    _core.write_gds_file(qz.Design(qz.Technology(), core_lib), str(core_again))
    assert _untimed(again.read_bytes()) == _untimed(core_again.read_bytes())

    # The callable sees bytes rising to exactly the file size.
    calls = []
    _ext._read_gds_file(str(ours), lambda done, total: calls.append((done, total)))
    assert calls[-1] == (size, size)
    assert [d for d, _ in calls] == sorted(d for d, _ in calls)
    calls.clear()
    _ext._write_gds_file(design, str(ours), lambda done, total: calls.append((done, total)))
    assert calls[-1] == (size, size)

    # No bar when asked for none, nor by default off a terminal (pytest's capture).
    qz.read_gds_file(ours, progress=False)
    qz.write_gds_file(design, ours)
    assert capsys.readouterr().err == ""


def test_errors_are_the_core_calls_errors(tmp_path):
    design = _design_with_rectangles(3)
    missing, bad_dir = tmp_path / "missing.gds", tmp_path / "no" / "x.gds"
    cases = [(lambda: qz.read_gds_file(missing, progress=True), lambda: _core.read_gds_file(str(missing))),
             (lambda: qz.write_gds_file(design, bad_dir, progress=True),
              lambda: _core.write_gds_file(design, str(bad_dir)))]
    for ours, theirs in cases:
        with pytest.raises(OSError) as got:
            ours()
        with pytest.raises(OSError) as want:
            theirs()
        assert str(got.value) == str(want.value)


@pytest.mark.parametrize("stop", ["interrupt", "raise"])
def test_ctrl_c_and_a_failing_callable_stop_a_long_read_and_write(big_file, tmp_path, stop):
    calls = []

    def report(done, total):
        calls.append((done, total))
        if stop == "interrupt":
            if len(calls) == 1:
                _thread.interrupt_main()  # what Ctrl-C does: the next signal check raises
        else:
            raise ZeroDivisionError("stop here")

    expected = KeyboardInterrupt if stop == "interrupt" else ZeroDivisionError
    size = big_file.stat().st_size
    with pytest.raises(expected):
        _ext._read_gds_file(str(big_file), report)
    assert calls[0][0] < size and calls[0][1] == size  # stopped part-way

    lib, _ = _core.read_gds_file(str(big_file))
    target = tmp_path / "kept.gds"
    target.write_bytes(b"old")
    calls.clear()
    with pytest.raises(expected):
        _ext._write_gds_file(qz.Design(qz.Technology(), lib), str(target), report)
    assert calls[0][0] < size
    assert target.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["kept.gds"]  # no temporary left
