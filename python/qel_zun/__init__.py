"""qel_zun: a layout-construction kit for integrated-circuit mask design."""
from typing import TYPE_CHECKING

from qel_zun import _core

if TYPE_CHECKING:
    # The package's file functions take os.PathLike paths as well (see the
    # hierarchy family below); type checkers keep a name's first binding.
    from qel_zun.paths import load_tech_file as load_tech_file
    from qel_zun.paths import read_gds_file as read_gds_file
    from qel_zun.paths import write_gds_file as write_gds_file
from qel_zun._core import *  # type: ignore[assignment]  # noqa: F401,F403
from qel_zun._version import __version__  # written by the build from pyproject.toml

# Raised when the engine meets a condition it treats as impossible; the
# message is the rendered diagnostic. It derives from BaseException, so
# `except Exception` does not swallow it. The class lives in qel_zun._core
# but is not one of that module's attributes (its contents are fixed);
# importing _core publishes it here.
InternalError: "type[BaseException]"

# Package-level additions beside _core's fixed contents (hierarchies, arrays,
# real technology data, pictures, reports). They live in a second extension
# module built from the same engine; its objects are _core's.
from qel_zun import _ext  # noqa: E402
from qel_zun._ext import cell_name as cell_name  # noqa: E402

# Hierarchy family: library introspection, flattening, numpy arrays,
# whole-design checks, and file functions that take os.PathLike paths (they
# replace _core's str-only names at package level; _core keeps its own).
# Re-exported by name ("x as x") so type checkers see them as the package's.
from qel_zun._ext import bounding_box as bounding_box  # noqa: E402
from qel_zun._ext import cells as cells  # noqa: E402
from qel_zun._ext import flatten as flatten  # noqa: E402
from qel_zun._ext import instances as instances  # noqa: E402
from qel_zun._ext import top_cells as top_cells  # noqa: E402
from qel_zun.arrays import ShapeArrays as ShapeArrays  # noqa: E402
from qel_zun.arrays import add_polygons as add_polygons  # noqa: E402
from qel_zun.arrays import add_rectangles as add_rectangles  # noqa: E402
from qel_zun.arrays import shapes_array as shapes_array  # noqa: E402
from qel_zun.hierarchy import check_design as check_design  # noqa: E402
from qel_zun.paths import load_tech_file as load_tech_file  # noqa: E402
from qel_zun.paths import read_gds_file as read_gds_file  # noqa: E402
from qel_zun.paths import write_gds_file as write_gds_file  # noqa: E402

# Pictures and reports: render/show a cell, DRC results to KLayout's report
# database and JSON, layer colours from KLayout layer-property files.
from qel_zun._ext import drc_to_json as drc_to_json  # noqa: E402
from qel_zun.layer_properties import LayerProperties as LayerProperties  # noqa: E402
from qel_zun.layer_properties import LayerProperty as LayerProperty  # noqa: E402
from qel_zun.layer_properties import load_layer_properties as load_layer_properties  # noqa: E402
from qel_zun.pictures import Picture as Picture, render as render, show as show  # noqa: E402
from qel_zun.reports import ReportItem as ReportItem, ReportValue as ReportValue  # noqa: E402
from qel_zun.reports import read_lyrdb as read_lyrdb, write_lyrdb as write_lyrdb  # noqa: E402

# Real process data: technology files read as production tools read them
# (constraint groups, layer maps, user units) and the summary of a load.
from qel_zun._ext import technology_load_summary as technology_load_summary  # noqa: E402
from qel_zun.technology_loading import load_technology as load_technology  # noqa: E402
