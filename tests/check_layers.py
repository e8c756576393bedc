#!/usr/bin/env python3
"""Checks that every #include goes down the layer order.

The order is written once, in ARCHITECTURE.md (the fenced block after the
line "Layer order, bottom first"), one folder per line. A file in a folder
may include files of its own folder and of the folders listed before it,
never of a folder listed after it. The files checked are the engine
(src/core/<folder>/), the viewer and the binding (src/viewer/, src/python/)
and the C++ tests (tests/cpp/<folder>/ belongs to <folder>). Every engine
folder and every C++ test folder must appear in the order, so a new folder
cannot slip past the check.

Usage: check_layers.py [REPO_ROOT]   (exit status 1 and one line per fault)
"""
from __future__ import annotations

import re
import sys
from pathlib import Path

MARKER = "Layer order, bottom first"
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)
SOURCE_SUFFIXES = {".hpp", ".cpp", ".h", ".cc", ".inc"}


def read_order(architecture: Path) -> list[tuple[str, Path]]:
    """The (layer name, folder) pairs of the order, bottom first."""
    lines = architecture.read_text(encoding="utf-8").splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if MARKER in line)
        fence = next(i for i in range(start, len(lines)) if lines[i].startswith("```"))
    except StopIteration:
        raise SystemExit(f"{architecture}: no fenced block after a line saying '{MARKER}'")
    order = []
    for line in lines[fence + 1:]:
        if line.startswith("```"):
            break
        # An indented line continues the description of the folder above it.
        if line.strip() and not line[0].isspace():
            folder = Path(line.split()[0].rstrip("/"))
            order.append((folder.name, folder))
    return order


class Layers:
    def __init__(self, root: Path):
        self.root = root
        self.order = read_order(root / "ARCHITECTURE.md")
        self.rank = {name: i for i, (name, _) in enumerate(self.order)}
        self.folders = {name: root / folder for name, folder in self.order}
        self.core = root / "src" / "core"
        self.tests = root / "tests" / "cpp"

    def layer_of(self, path: Path) -> str | None:
        """The layer a file belongs to, or None when it is outside them all."""
        for name, folder in self.folders.items():
            if folder in path.parents:
                return name
        if self.tests in path.parents:
            return path.relative_to(self.tests).parts[0]
        return None

    def shown(self, path: Path) -> str:
        """A file named the way the includes name it."""
        for base in (self.core, self.tests, self.root):
            if base in path.parents:
                return path.relative_to(base).as_posix()
        return path.as_posix()

    def resolve(self, source: Path, included: str) -> Path | None:
        """The file an include names, searched the way the build searches:
        next to the including file, then in the engine, then in the
        including layer's own folder (the binding's `bind/...`)."""
        candidates = [source.parent / included, self.core / included]
        own = self.layer_of(source)
        if own in self.folders:
            candidates.append(self.folders[own] / included)
        for candidate in candidates:
            if candidate.is_file():
                return candidate.resolve()
        return None

    def sources(self):
        roots = [self.folders[name] for name, _ in self.order] + [self.tests]
        seen = set()
        for base in roots:
            if not base.is_dir():
                continue
            for path in sorted(base.rglob("*")):
                if path.suffix in SOURCE_SUFFIXES and path.is_file() and path not in seen:
                    seen.add(path)
                    yield path

    def faults(self) -> list[str]:
        faults = []
        for sub in sorted(p for p in self.core.iterdir() if p.is_dir()):
            if sub.name not in self.rank:
                faults.append(f"src/core/{sub.name}/ is not in the layer order in ARCHITECTURE.md")
        if self.tests.is_dir():
            for sub in sorted(p for p in self.tests.iterdir() if p.is_dir()):
                if sub.name not in self.rank:
                    faults.append(f"tests/cpp/{sub.name}/ mirrors no folder of the layer order in ARCHITECTURE.md")
        for source in self.sources():
            own = self.layer_of(source)
            if own not in self.rank:
                continue
            text = source.read_text(encoding="utf-8", errors="replace")
            for included in INCLUDE.findall(text):
                target = self.resolve(source, included)
                if target is None:
                    continue  # a system or third-party header
                theirs = self.layer_of(target)
                if theirs in self.rank and self.rank[theirs] > self.rank[own]:
                    faults.append(f"upward include: {self.shown(source)} includes {self.shown(target)} "
                                  f"({own} is below {theirs})")
        return faults


def main() -> int:
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[1]).resolve()
    layers = Layers(root)
    faults = layers.faults()
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering fault(s); the order is in ARCHITECTURE.md ('{MARKER}')")
        return 1
    print(f"layer order holds: {' -> '.join(name for name, _ in layers.order)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
