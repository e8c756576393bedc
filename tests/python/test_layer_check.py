"""The layering check (tests/check_layers.py) on small made-up trees: it must
name an upward edge, accept downward and same-folder edges, and refuse a
folder that the order does not list."""
import subprocess
import sys
from pathlib import Path

import pytest

CHECK = Path(__file__).resolve().parents[1] / "check_layers.py"

ARCHITECTURE = """# notes

Layer order, bottom first:

```
src/core/util/     helpers
src/core/geo/      geometry
src/core/library/  cells
src/python/        binding
```
"""


def make_tree(root: Path, files: dict[str, str]) -> None:
    (root / "ARCHITECTURE.md").write_text(ARCHITECTURE)
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run(root: Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


BASE = {
    "src/core/util/num.hpp": "#pragma once\n",
    "src/core/geo/box.hpp": '#pragma once\n#include "util/num.hpp"\n',
    "src/core/geo/box.cpp": '#include "geo/box.hpp"\n#include <vector>\n#include "box_detail.hpp"\n',
    "src/core/geo/box_detail.hpp": "#pragma once\n",
    "src/core/library/cell.hpp": '#pragma once\n#include "geo/box.hpp"\n',
    "src/python/bind/bind.hpp": "#pragma once\n",
    "src/python/cell.cpp": '#include "bind/bind.hpp"\n#include "library/cell.hpp"\n',
    "tests/cpp/geo/box_test.cpp": '#include "geo/box.hpp"\n',
}


@pytest.mark.parametrize(
    "extra, fault",
    [
        ({}, None),
        ({"src/core/geo/boundary.hpp": '#include "library/cell.hpp"\n'},
         "upward include: geo/boundary.hpp includes library/cell.hpp (geo is below library)"),
        ({"src/core/util/format.cpp": '#  include <geo/box.hpp>\n'},
         "upward include: util/format.cpp includes geo/box.hpp (util is below geo)"),
        ({"tests/cpp/geo/cell_test.cpp": '#include "library/cell.hpp"\n'},
         "upward include: geo/cell_test.cpp includes library/cell.hpp (geo is below library)"),
        ({"src/core/cache/index.hpp": "#pragma once\n"},
         "src/core/cache/ is not in the layer order in ARCHITECTURE.md"),
        ({"tests/cpp/misc/a_test.cpp": "\n"},
         "tests/cpp/misc/ mirrors no folder of the layer order in ARCHITECTURE.md"),
    ],
)
def test_check_names_each_fault(tmp_path, extra, fault):
    make_tree(tmp_path, {**BASE, **extra})
    result = run(tmp_path)
    if fault is None:
        assert result.returncode == 0, result.stdout
        assert result.stdout.strip() == "layer order holds: util -> geo -> library -> python"
    else:
        assert result.returncode == 1
        assert result.stdout.splitlines()[0] == fault


def test_check_refuses_a_missing_order(tmp_path):
    (tmp_path / "ARCHITECTURE.md").write_text("# notes without an order\n")
    (tmp_path / "src" / "core").mkdir(parents=True)
    result = run(tmp_path)
    assert result.returncode != 0
    assert "no fenced block after a line saying 'Layer order, bottom first'" in result.stderr

