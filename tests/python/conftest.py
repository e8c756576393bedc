"""Shared fixtures for the Python-face tests."""
import importlib.util
import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def core():
    from qel_zun import _core

    return _core


@pytest.fixture(scope="session")
def bindtest(tmp_path_factory):
    """The binding toolkit compiled into a tiny test module (bindtest/bindtest.cpp).

    It reaches method shapes that the module's own classes do not have yet
    (writer methods, setters, unions, every converter)."""
    cxx = os.environ.get("CXX") or shutil.which("g++") or shutil.which("c++")
    if not cxx:
        pytest.skip("no C++ compiler to build the toolkit test module")
    out_dir = tmp_path_factory.mktemp("bindtest")
    suffix = sysconfig.get_config_var("EXT_SUFFIX") or ".so"
    target = out_dir / f"_bindtest{suffix}"
    sources = [str(ROOT / "tests/python/bindtest/bindtest.cpp")]
    sources += sorted(str(p) for p in (ROOT / "src/python/bind").glob("*.cpp"))
    cmd = [cxx, "-std=c++2b", "-O0", "-shared", "-fPIC", "-fvisibility=hidden",
           f"-I{ROOT / 'src/python'}", f"-I{ROOT / 'src/core'}",
           f"-I{sysconfig.get_paths()['include']}", *sources, "-o", str(target)]
    result = subprocess.run(cmd, capture_output=True, text=True)
    if result.returncode != 0:
        pytest.fail("building the toolkit test module failed:\n" + result.stderr[-4000:])
    spec = importlib.util.spec_from_file_location("_bindtest", target)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    sys.modules["_bindtest"] = module
    return module
