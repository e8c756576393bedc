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
# real process data: technology files with constraint groups, layer maps, user units
from qel_zun._ext import technology_load_summary  # noqa: E402,F401
from qel_zun.technology_loading import load_technology  # noqa: E402,F401
# where DRC findings are
from qel_zun._ext import violation_boxes  # noqa: E402,F401
