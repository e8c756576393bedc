"""Reading a bounded XML file of a known kind (layer properties, report
databases): the file is read whole up to a limit, parsed, and its root
element checked, each failure a ValueError naming the kind of file."""
from __future__ import annotations

import os
import xml.etree.ElementTree as ET
from typing import Union

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def read_xml_root(path: PathArg, *, kind: str, root_tag: str, max_bytes: int, limit_text: str) -> ET.Element:
    """The root element of the XML file at `path`. OSError when the file cannot
    be read; ValueError "{kind} is larger than {limit_text}", "not a {kind}: ..."
    when it is too large, not XML, or its root element is not `root_tag`."""
    with open(os.fsdecode(path), "rb") as f:
        data = f.read(max_bytes + 1)
    if len(data) > max_bytes:
        raise ValueError(f"{kind} is larger than {limit_text}")
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        raise ValueError(f"not a {kind}: {e}") from None
    if root.tag != root_tag:
        raise ValueError(f"not a {kind}: root element <{root.tag}>")
    return root
