"""Files in and out without loss or hang: a failed write keeps the file that
was there, a library that GDSII cannot hold is refused before any file is
touched, paths that are not regular files are refused at once, long reads
answer a signal, and file names follow Python's file-system encoding."""
import os
import resource
import signal
import struct
import subprocess
import sys
import textwrap
import time

import pytest

from qel_zun import _core as qz

TECH = "layerDefinitions( techLayers( ( M1 31 ) ) )\n"


def rec(rtype, dtype, data=b""):
    return struct.pack(">HBB", 4 + len(data), rtype, dtype) + data


def gds_with_rectangles(n):
    """A GDSII stream of one structure holding n BOUNDARY squares."""
    i16 = lambda *v: struct.pack(">%dh" % len(v), *v)
    i32 = lambda *v: struct.pack(">%di" % len(v), *v)
    units = bytes.fromhex("3e4189374bc6a7f0") + bytes.fromhex("3944b82fa09b5a50")  # 0.001, 1e-9
    element = (rec(0x08, 0) + rec(0x0D, 2, i16(1)) + rec(0x0E, 2, i16(0))
               + rec(0x10, 3, i32(0, 0, 10, 0, 10, 10, 0, 10, 0, 0)) + rec(0x11, 0))
    return (rec(0x00, 2, i16(600)) + rec(0x01, 2, i16(*[0] * 12)) + rec(0x02, 6, b"LIB\0") + rec(0x03, 5, units)
            + rec(0x05, 2, i16(*[0] * 12)) + rec(0x06, 6, b"TOP\0") + element * n + rec(0x07, 0) + rec(0x04, 0))


def design_with_cells(*names):
    lib = qz.Library("L")
    for name in names:
        cell = qz.Cell(name)
        cell.add_shape(qz.LayerId(1, 0), qz.Shape.rect(0, 0, 10, 10))
        lib.add_cell(cell)
    return qz.Design(qz.Technology(), lib)


def run_python(code, **kwargs):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True,
                          timeout=60, **kwargs)


def test_write_failing_part_way_keeps_the_old_file(tmp_path):
    # A file-size limit stops the write after 64 KiB; the old file survives
    # whole and no temporary file is left behind.
    path = tmp_path / "chip.gds"
    qz.write_gds_file(design_with_cells("OLD"), str(path))
    before = path.read_bytes()

    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))

    result = run_python(f"""
        from qel_zun import _core as qz
        lib = qz.Library("L")
        cell = qz.Cell("BIG")
        for i in range(5000):
            cell.add_shape(qz.LayerId(1, 0), qz.Shape.rect(20 * i, 0, 20 * i + 10, 10))
        lib.add_cell(cell)
        try:
            qz.write_gds_file(qz.Design(qz.Technology(), lib), {str(path)!r})
        except OSError as e:
            print(e)
    """, preexec_fn=limit)
    assert result.stdout.strip() == (f"GDS write failed: Failed to save GDS file: cannot write {path}: "
                                     "File too large"), result.stderr
    assert path.read_bytes() == before
    assert sorted(os.listdir(tmp_path)) == ["chip.gds"]


def test_shared_cell_name_is_refused_before_any_file_is_touched(tmp_path):
    path = tmp_path / "shared.gds"
    with pytest.raises(OSError) as info:
        qz.write_gds_file(design_with_cells("INV", "TOP", "INV"), str(path))
    assert str(info.value) == ("GDS conversion error: two cells are named 'INV'; "
                               "a GDSII library holds one structure per name")
    assert not path.exists()
    path.write_bytes(b"keep me")
    with pytest.raises(OSError, match="two cells are named 'INV'"):
        qz.write_gds_file(design_with_cells("INV", "INV"), str(path))
    assert path.read_bytes() == b"keep me"


def test_paths_that_are_not_regular_files_are_refused_at_once(tmp_path):
    # A FIFO without a writer would block an open() forever: run in a child
    # with a timeout so a regression fails instead of hanging the suite.
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    result = run_python(f"""
        from qel_zun import _core as qz
        for call in (lambda p: qz.read_gds_file(p), lambda p: qz.load_tech_file(p),
                     lambda p: qz.write_gds_file(qz.Design(qz.Technology(), qz.Library("L")), p)):
            for p in ({str(fifo)!r}, "/dev/zero", "/dev/null"):
                try:
                    call(p)
                    print("accepted", p)
                except OSError as e:
                    print(e)
    """)
    lines = result.stdout.splitlines()
    assert lines == [
        f"GDS read failed: Failed to load GDS file: cannot open {fifo}: not a regular file",
        "GDS read failed: Failed to load GDS file: cannot open /dev/zero: not a regular file",
        "GDS read failed: Failed to load GDS file: cannot open /dev/null: not a regular file",
        f"tech file read failed: {fifo}: not a regular file",
        "tech file read failed: /dev/zero: not a regular file",
        "tech file read failed: /dev/null: not a regular file",
        f"GDS write failed: Failed to save GDS file: cannot create {fifo}: not a regular file",
        "GDS write failed: Failed to save GDS file: cannot create /dev/zero: not a regular file",
        "GDS write failed: Failed to save GDS file: cannot create /dev/null: not a regular file",
    ], result.stderr


def test_long_read_answers_a_signal_at_once(tmp_path):
    # Reading 1.5 million elements takes about a second; a signal 50 ms in
    # must end the call through its handler's exception right away, not
    # when the read is done.
    path = tmp_path / "big.gds"
    path.write_bytes(gds_with_rectangles(1_500_000))

    class Stop(Exception):
        pass

    handled = []

    def handler(signum, frame):
        handled.append(time.perf_counter())
        raise Stop

    old = signal.signal(signal.SIGALRM, handler)
    try:
        start = time.perf_counter()
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Stop):
            qz.read_gds_file(str(path))
        ended = time.perf_counter()
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert handled and ended - start < 0.5, f"signal answered after {ended - start:.2f} s"
    lib, dbu = qz.read_gds_file(str(path))  # the file itself is fine
    assert dbu == 1000 and len(lib.get_cell_by_name("TOP").get_shapes_on_layer(qz.LayerId(1, 0))) == 1_500_000


def test_file_names_follow_the_file_system_encoding(tmp_path):
    # A name that is not UTF-8 reaches Python with surrogate escapes (as
    # os.listdir gives it) and must open the same file.
    raw = os.fsencode(str(tmp_path)) + b"/chip_\xff"
    name = os.fsdecode(raw)
    qz.write_gds_file(design_with_cells("A"), name + ".gds")
    assert os.path.exists(raw + b".gds")
    lib, _ = qz.read_gds_file(name + ".gds")
    assert lib.get_cell_by_name("A") is not None
    with open(raw + b".tf", "w") as f:
        f.write(TECH)
    tech = qz.load_tech_file(name + ".tf")
    assert [d.name for d in tech.layers] == ["M1"]  # (a stem that is not UTF-8 names nothing)
    with pytest.raises(OSError) as info:
        qz.read_gds_file(name + ".missing")
    assert str(info.value).endswith("chip_\ufffd.missing: No such file or directory")


@pytest.mark.parametrize("text, message", [
    ("layerDefinitions( techLayers( ( bigA 65537 ) ) )",
     'tech file parse error at line 1: techLayers number 65537 of "bigA" is outside 0..65535'),
    ("layerDefinitions( techLayers( ( neg -1 ) ) )",
     'tech file parse error at line 1: techLayers number -1 of "neg" is outside 0..65535'),
    ("controls( techParams( ( mfgGrid -0.005 ) ) )",
     "invalid tech file entry: techParams mfgGrid -0.005 µm is outside 0..4294967295 DBU"),
    ("controls( techParams( ( mfgGrid 1e30 ) ) )",
     "invalid tech file entry: techParams mfgGrid 1000000000000000000000000000000 µm is outside 0..4294967295 DBU"),
])
def test_out_of_range_technology_values_are_errors(tmp_path, text, message):
    path = tmp_path / "t.tf"
    path.write_text(text)
    with pytest.raises(OSError) as info:
        qz.load_tech_file(str(path))
    assert str(info.value) == message


@pytest.mark.parametrize("units, reason", [
    (bytes(16), "invalid UNITS (0, 0): the size of a database unit must be positive"),
    (bytes.fromhex("3e4189374bc6a7f0") + bytes.fromhex("b944b82fa09b5a50"),
     "invalid UNITS (0.001, -9.999999999999999e-10): the size of a database unit must be positive"),
])
def test_invalid_units_are_read_errors(tmp_path, units, reason):
    data = gds_with_rectangles(1)
    good_units = bytes.fromhex("3e4189374bc6a7f0") + bytes.fromhex("3944b82fa09b5a50")
    path = tmp_path / "units.gds"
    path.write_bytes(data.replace(good_units, units))
    with pytest.raises(OSError) as info:
        qz.read_gds_file(str(path))
    assert str(info.value) == "GDS read failed: Failed to load GDS file: " + reason


def test_reading_is_capped_before_anything_is_read(tmp_path):
    # Sparse files one byte over each cap: refused from their size alone.
    gds, tf = tmp_path / "huge.gds", tmp_path / "huge.tf"
    with open(gds, "wb") as f:
        f.truncate((4 << 30) + 1)
    with open(tf, "wb") as f:
        f.truncate((256 << 20) + 1)
    with pytest.raises(OSError) as info:
        qz.read_gds_file(str(gds))
    assert str(info.value) == (f"GDS read failed: Failed to load GDS file: cannot read {gds}: "
                               "file is larger than 4294967296 bytes")
    with pytest.raises(OSError) as info:
        qz.load_tech_file(str(tf))
    assert str(info.value) == f"tech file read failed: {tf}: file is larger than 268435456 bytes"
