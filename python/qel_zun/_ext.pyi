# Typed stub of qel_zun._ext, the package-level functions beside _core.
from typing import TypedDict

from qel_zun._core import CellId, DrcResult, Library, Technology

def cell_name(lib: Library, cid: CellId) -> str: ...

# real process data (technology_loading.cpp)
class _TechnologyLoadSummary(TypedDict):
    read: dict[str, int]
    skipped: dict[str, int]
    notes: list[str]

def _load_technology(
    path: str, layer_map: str | None, user_unit_um: float, dbu_per_um: int | None
) -> tuple[Technology, str | None]: ...
def technology_load_summary(tech: Technology) -> _TechnologyLoadSummary | None: ...

# where findings are (drc_places.cpp)
def violation_boxes(result: DrcResult) -> list[tuple[int, int, int, int]]: ...
