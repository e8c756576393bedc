# Typed stub of qel_zun._ext, the package-level functions beside _core.
from qel_zun._core import CellId, Library

def cell_name(lib: Library, cid: CellId) -> str: ...
