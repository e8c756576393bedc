"""The second extension module shares _core's classes: objects made by one
are accepted by the other, and its functions are the package's."""
import pytest

import qel_zun
from qel_zun import _core, _ext


def test_objects_pass_between_modules():
    lib = _core.Library("lib")
    cid = lib.add_cell(_core.Cell("top"))
    assert _ext.cell_name(lib, cid) == "top"
    assert qel_zun.cell_name is _ext.cell_name


def test_wrong_arguments_raise():
    other = _core.Library("other")
    other.add_cell(_core.Cell("a"))
    unknown = other.add_cell(_core.Cell("b"))
    lib = _core.Library("lib")
    lib.add_cell(_core.Cell("a"))
    with pytest.raises(KeyError):
        _ext.cell_name(lib, unknown)
    with pytest.raises(TypeError, match="cannot be converted to 'Library'"):
        _ext.cell_name("not a library", unknown)
