"""Long calls answer Ctrl-C and stay bounded.

Each case runs in a child interpreter with a timeout, so a call that ignores
the signal fails the test instead of hanging it. The signal comes from
outside the interpreter lock: signal.setitimer makes the kernel deliver
SIGALRM while the call runs, and the handler raises KeyboardInterrupt as
Ctrl-C's does. The child prints one JSON line: how long after the signal
the exception arrived, and what the objects did afterwards.
"""
import json
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

# The child's common part: a dense layout (rectangles of 150-2000 DBU
# overlapping many times over in a 20000 DBU square), a width and a spacing
# rule, and interrupted(call) which arms the timer, runs the call and
# reports the delay between the signal and the KeyboardInterrupt.
PRELUDE = textwrap.dedent("""
    import json, random, signal, time
    import qel_zun
    from qel_zun import (Cell, DrcRule, LayerId, LegalizeConfig, Library, Shape, Technology, Vertex,
                         check_design, legalize_polygon, run_drc)

    L1 = LayerId(1)
    fired = []

    def on_alarm(signum, frame):
        fired.append(time.perf_counter())
        raise KeyboardInterrupt

    signal.signal(signal.SIGALRM, on_alarm)

    def dense_cell(n, name="top", tech=None):
        rng = random.Random(n)
        cell = Cell(name, tech) if tech is not None else Cell(name)
        for _ in range(n):
            w, h = rng.randint(150, 2000), rng.randint(150, 2000)
            x, y = rng.randint(0, 20000 - w), rng.randint(0, 20000 - h)
            cell.add_shape(L1, Shape.rect(x, y, x + w, y + h), check=False)
        return cell

    def rules():
        t = Technology()
        t.add_rule(DrcRule.min_width("M1.W", L1, 100))
        t.add_rule(DrcRule.min_spacing_intra("M1.S", L1, 100))
        return t

    def interrupted(call, after=0.3):
        fired.clear()
        signal.setitimer(signal.ITIMER_REAL, after)
        start = time.perf_counter()
        try:
            call()
        except KeyboardInterrupt:
            return fired[0] - start, time.perf_counter() - fired[0]
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
        return None, time.perf_counter() - start  # finished before the signal

    def small_check():
        cell = Cell("small")
        cell.add_shape(L1, Shape.rect(0, 0, 50, 1000), check=False)
        cell.add_shape(L1, Shape.rect(120, 0, 1000, 1000), check=False)
        return sorted(v.rule_name for v in run_drc(cell, rules()).violations)
""")


def run_child(body: str, timeout: float = 120) -> dict:
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(ROOT / "python"), env.get("PYTHONPATH", "")])
    proc = subprocess.run([sys.executable, "-c", PRELUDE + textwrap.dedent(body)], capture_output=True, text=True,
                          timeout=timeout, env=env)
    assert proc.returncode == 0, proc.stderr[-3000:]
    report = json.loads(proc.stdout.strip().splitlines()[-1])
    report["stderr"] = proc.stderr
    return report


def assert_prompt(report: dict) -> None:
    assert report["signal_at"] is not None, f"the call ended before the signal ({report['late']:.2f} s)"
    assert report["late"] < 1.0, report


CASES = {
    "run_drc": """
        cell, tech = dense_cell(50000), rules()
        signal_at, late = interrupted(lambda: run_drc(cell, tech))
        # The same objects afterwards: a check of part of the cell, a new shape.
        cell.add_shape(L1, Shape.rect(0, 0, 10, 10), check=False)
        part = Cell("part")
        part.add_shape(L1, Shape.rect(0, 0, 50, 50), check=False)
        after = [v.rule_name for v in run_drc(part, tech).violations] + small_check()
    """,
    "checked_add_shape": """
        tech = rules()
        cell = dense_cell(50000, tech=tech)
        # The first checked insertion runs the whole driver (twice).
        signal_at, late = interrupted(lambda: cell.add_shape(L1, Shape.rect(0, 0, 20, 20)))
        # Stopped or not, the shape is in (the check only warns).
        after = small_check() + [len(cell.get_shapes_on_layer(L1))]
        # Checked insertion goes on working: a narrow shape far away is reported.
        import warnings
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            cell.add_shape(L1, Shape.rect(100000, 0, 100050, 1000), check=True)
        after.append(any("M1.W" in str(w.message) for w in caught))
    """,
    "check_design": """
        tech = rules()
        lib = Library("L")
        lib.add_cell(dense_cell(50000))
        signal_at, late = interrupted(lambda: check_design(lib, "top", tech))
        after = small_check() + [qel_zun.cell_name(lib, lib.get_id_by_name("top"))]
    """,
    "legalize_polygon": """
        config = LegalizeConfig(1, 1)
        target = [Vertex(0, 0), Vertex(150000, 0), Vertex(0, 150000)]
        signal_at, late = interrupted(lambda: legalize_polygon(target, config))
        small = legalize_polygon([Vertex(0, 0), Vertex(8, 0), Vertex(8, 8), Vertex(0, 8)], config)
        after = small_check() + [[[(v.x, v.y) for v in p] for p in small]]
    """,
}

EXPECTED_AFTER = {
    "run_drc": ["M1.W", "M1.S", "M1.W"],
    "checked_add_shape": ["M1.S", "M1.W", 50001, True],
    "check_design": ["M1.S", "M1.W", "top"],
    "legalize_polygon": ["M1.S", "M1.W", [[(0, 0), (8, 0), (8, 8), (0, 8)]]],
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_long_call_answers_ctrl_c_and_leaves_objects_usable(case):
    report = run_child(CASES[case] + """
        print(json.dumps({"signal_at": signal_at, "late": late, "after": after}))
    """)
    assert_prompt(report)
    after = report["after"]
    if case == "legalize_polygon":
        after[-1] = [[tuple(v) for v in p] for p in after[-1]]
    assert after == EXPECTED_AFTER[case]


def test_legalizer_refuses_a_tiling_beyond_its_block_limit_with_bounded_memory():
    # A large target at step 1: millions of finest cells along the outline.
    # The tiling stops at the block limit with its message instead of
    # growing towards gigabytes, and the call reports nothing legalized.
    report = run_child("""
        start = time.perf_counter()
        out = legalize_polygon([Vertex(0, 0), Vertex(3000000, 0), Vertex(0, 3000000)], LegalizeConfig(1, 1))
        # This process's own peak (ru_maxrss would carry the parent's over).
        with open("/proc/self/status") as status:
            peak_kb = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
        print(json.dumps({"out": out, "seconds": time.perf_counter() - start, "peak_mb": peak_kb / 1024}))
    """)
    assert report["out"] is None
    assert "[legalize] block count 500001 exceeds safety limit, refusing to tile" in report["stderr"]
    assert report["peak_mb"] < 400, report["peak_mb"]
