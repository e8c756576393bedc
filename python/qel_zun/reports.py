"""DRC results in KLayout's report database (.lyrdb), out and back in."""
from __future__ import annotations

import os
import re
from dataclasses import dataclass, field
from typing import Union

from qel_zun._core import DrcResult
from qel_zun._ext import write_lyrdb_file
from qel_zun._xml_file import read_xml_root

__all__ = ["ReportValue", "ReportItem", "write_lyrdb", "read_lyrdb"]

_MAX_FILE_BYTES = 1 << 31

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


@dataclass(frozen=True)
class ReportValue:
    """One value of an item: `kind` as the file names it ("edge", "polygon",
    "box", "text", "float", ...), `points` its coordinates in µm (none for
    values without geometry) and `text` the value as written."""
    kind: str
    points: list[tuple[float, float]]
    text: str


@dataclass(frozen=True)
class ReportItem:
    """One marker: its category (the rule's name), cell, comment (the
    violation's message) and values."""
    category: str
    cell: str
    comment: str
    values: list[ReportValue] = field(default_factory=list)


def write_lyrdb(result: DrcResult, path: PathArg, *, cell_name: str, dbu_per_um: int = 1000) -> None:
    """Writes `result` as a KLayout report database: a category per rule,
    the cell `cell_name`, an item per violation with its edge, region
    (polygon) or point (an empty box) in µm (DBU / `dbu_per_um`; pass
    `tech.dbu_per_um`) and its message as the item's comment. The file is
    replaced whole or not at all; OSError on failure."""
    write_lyrdb_file(result, os.fsdecode(path), cell_name, dbu_per_um)


def _unquote(name: str) -> str:
    """A category path element as KLayout writes it: bare, or in single
    quotes with backslash escapes (\\ooo octal for bytes)."""
    if not (len(name) >= 2 and name[0] == "'" and name[-1] == "'"):
        return name
    out = bytearray()
    body = name[1:-1].encode("utf-8")
    i = 0
    while i < len(body):
        c = body[i]
        if c == 0x5C and i + 1 < len(body):  # backslash
            m = re.match(rb"[0-7]{1,3}", body[i + 1:i + 4])
            if m:
                out.append(int(m.group(0), 8) & 0xFF)
                i += 1 + len(m.group(0))
                continue
            out.append(body[i + 1])
            i += 2
            continue
        out.append(c)
        i += 1
    return out.decode("utf-8", "replace")


_NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"


def _value(text: str) -> ReportValue:
    kind, sep, rest = text.partition(":")
    if not sep:
        return ReportValue("text", [], text)
    points = [(float(x), float(y)) for x, y in re.findall(rf"({_NUMBER})\s*,\s*({_NUMBER})", rest)]
    return ReportValue(kind.strip(), points, text)


def read_lyrdb(path: PathArg) -> list[ReportItem]:
    """The items of a KLayout report database, in file order. OSError when
    the file cannot be read, ValueError when it is not a report database."""
    root = read_xml_root(path, kind="report database", root_tag="report-database",
                         max_bytes=_MAX_FILE_BYTES, limit_text="2 GiB")
    items: list[ReportItem] = []
    for item in root.iterfind("items/item"):
        category = ".".join(_unquote(part) for part in
                            re.findall(r"'(?:[^'\\]|\\.)*'|[^.]+", (item.findtext("category") or "").strip()))
        values = [_value(v.text or "") for v in item.iterfind("values/value")]
        items.append(ReportItem(category, (item.findtext("cell") or "").strip(), item.findtext("comment") or "",
                                values))
    return items
