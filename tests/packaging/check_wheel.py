"""Installs a wheel into a fresh virtual environment and imports it with the
system's copies of the libraries the source build links against hidden, as on
a machine without the Debian development packages.

Usage: check_wheel.py WHEEL

1. The extension must need no libfmt, libpolyclipping or libglfw from the system:
   every library it needs resolves inside the installed package (the copies
   the wheel bundles) or is a base library every Linux has.
2. In a private mount namespace the system's copies of those libraries are
   covered by /dev/null; the installed package must still import and work.
Exits non-zero with the reason on any failure."""
import glob
import os
import subprocess
import sys
import tempfile
from pathlib import Path

# What any Linux system provides: the manylinux base set (the C and C++
# runtimes, and the X11/OpenGL client libraries a window needs).
BASE = ("linux-vdso", "libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libpthread.so",
        "libdl.so", "librt.so", "libGL.so", "libOpenGL.so", "libGLX.so", "libGLdispatch.so", "libX11.so",
        "libxcb.so", "libXau.so", "libXdmcp.so", "libXext.so", "libXrender.so", "libbsd.so", "libmd.so")
HIDDEN = ("libfmt.so", "libpolyclipping.so", "libglfw.so")

SMOKE = """
import qel_zun, tempfile, os
from qel_zun import Cell, Design, Library, Shape, Technology, LayerId, read_gds_file, write_gds_file
lib = Library("W")
cell = Cell("TOP")
cell.add_shape(LayerId(1, 0), Shape.rect(0, 0, 10, 10))
lib.add_cell(cell)
path = os.path.join(tempfile.mkdtemp(), "w.gds")
write_gds_file(Design(Technology(), lib), path)
back, dbu = read_gds_file(path)
assert dbu == 1000 and back.get_cell_by_name("TOP") is not None
print("imported qel_zun", qel_zun.__version__, "from", os.path.dirname(qel_zun.__file__))
"""


def fail(message):
    print("check_wheel: FAILED:", message)
    sys.exit(1)


def main():
    wheel = Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as tmp:
        venv = Path(tmp) / "venv"
        subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
        py = venv / "bin" / "python"
        subprocess.run([str(py), "-m", "pip", "install", "-q", "--no-deps", "--no-index", str(wheel)], check=True)
        site = subprocess.run([str(py), "-c", "import sysconfig; print(sysconfig.get_paths()['purelib'])"],
                              check=True, capture_output=True, text=True).stdout.strip()
        (so,) = glob.glob(os.path.join(site, "qel_zun", "_core*.so"))

        ldd = subprocess.run(["ldd", so], check=True, capture_output=True, text=True).stdout
        for line in ldd.splitlines():
            name = os.path.basename(line.strip().split()[0])
            target = line.split("=>")[1].split("(")[0].strip() if "=>" in line else ""
            if "not found" in line:
                fail(f"{name} not found: {line.strip()}")
            if target.startswith(site):
                continue  # bundled with the wheel
            if any(h in name for h in HIDDEN):
                fail(f"the extension takes {name} from the system ({target})")
            if not any(name.startswith(b) for b in BASE):
                fail(f"the extension needs {name} from the system ({target})")
        print(ldd.strip())

        covers = [p for h in HIDDEN for p in glob.glob(f"/usr/lib/*/{h}*") + glob.glob(f"/usr/lib/{h}*")
                  if os.path.isfile(p) and not os.path.islink(p)]
        mounts = "".join(f"mount --bind /dev/null {p} && " for p in covers)
        script = f"{mounts}{py} -c '{SMOKE}'"
        run = subprocess.run(["unshare", "--mount", "sh", "-c", script], capture_output=True, text=True)
        if run.returncode != 0:
            fail(f"import with {len(covers)} system libraries hidden:\n{run.stdout}{run.stderr}")
        print(f"hidden: {' '.join(covers) or '(none installed)'}")
        print(run.stdout.strip())
    print("check_wheel: OK")


if __name__ == "__main__":
    main()
