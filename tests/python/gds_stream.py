"""GDSII streams written record by record, for tests that need elements or
listings no writer makes."""
import struct

# BGNLIB / BGNSTR modification and access times.
STAMP = struct.pack(">12h", 2024, 1, 1, 0, 0, 0, 2024, 1, 1, 0, 0, 0)


def record(rtype, dtype, payload=b""):
    return struct.pack(">HBB", 4 + len(payload), rtype, dtype) + payload


def real8(v):
    """The excess-64 base-16 real of the UNITS record (exact for the powers
    of ten the tests use, through Python's own arithmetic)."""
    if v == 0:
        return bytes(8)
    e, m = 64, v
    while m >= 1:
        m /= 16
        e += 1
    while m < 1 / 16:
        m *= 16
        e -= 1
    return bytes([e]) + int(round(m * 2 ** 56)).to_bytes(7, "big")


def header(lib_name, cell_name):
    """HEADER, BGNLIB, LIBNAME, UNITS (1 nm in 1 µm user units), BGNSTR and
    STRNAME: what comes before a cell's elements. Names are given as their
    padded bytes."""
    return [record(0x00, 2, struct.pack(">h", 600)), record(0x01, 2, STAMP), record(0x02, 6, lib_name),
            record(0x03, 5, real8(0.001) + real8(1e-9)), record(0x05, 2, STAMP), record(0x06, 6, cell_name)]
