"""qel_zun: a layout-construction kit for integrated-circuit mask design."""
from qel_zun import _core
from qel_zun._core import *  # noqa: F401,F403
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
from qel_zun._ext import cell_name  # noqa: E402,F401

# Hierarchy family: library introspection, flattening, numpy arrays,
# whole-design checks, and file functions that take os.PathLike paths (they
# replace _core's str-only names at package level; _core keeps its own).
from qel_zun._ext import bounding_box, cells, flatten, instances, top_cells  # noqa: E402,F401
from qel_zun.arrays import ShapeArrays, add_polygons, add_rectangles, shapes_array  # noqa: E402,F401
from qel_zun.hierarchy import check_design  # noqa: E402,F401
from qel_zun.paths import load_tech_file, read_gds_file, write_gds_file  # noqa: E402,F401
