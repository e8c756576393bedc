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

# Pictures and reports: render/show a cell, DRC results to KLayout's report
# database and JSON, layer colours from KLayout layer-property files.
from qel_zun._ext import drc_to_json as drc_to_json  # noqa: E402
from qel_zun.layer_properties import LayerProperties as LayerProperties  # noqa: E402
from qel_zun.layer_properties import LayerProperty as LayerProperty  # noqa: E402
from qel_zun.layer_properties import load_layer_properties as load_layer_properties  # noqa: E402
from qel_zun.pictures import Picture as Picture, render as render, show as show  # noqa: E402
from qel_zun.reports import ReportItem as ReportItem, ReportValue as ReportValue  # noqa: E402
from qel_zun.reports import read_lyrdb as read_lyrdb, write_lyrdb as write_lyrdb  # noqa: E402
