"""qel_zun: a layout-construction kit for integrated-circuit mask design."""
from qel_zun import _core
from qel_zun._core import *  # noqa: F401,F403
