"""DRC from a script: run_drc, the width checks, and the result classes."""
import inspect
import re

import pytest

from qel_zun._core import (Cell, DrcRule, DrcReport, DrcResult, DrcViolation, LayerId, Shape, SourceContext,
                           Technology, Vertex, check_min_width_cell, check_min_width_morphological, load_tech_file,
                           run_drc)

ANSI = re.compile(r"\x1b\[[0-9;]*m")
L1 = LayerId(1)


def narrow_cell():
    """Two 50-wide bars on layer 1 (both fail a 100 DBU width rule)."""
    cell = Cell("top")
    cell.add_shape(L1, Shape.rect(0, 0, 50, 1000), check=False)
    cell.add_shape(L1, Shape.rect(500, 0, 550, 1000), check=False)
    return cell


def tech_from_text(tmp_path, text):
    path = tmp_path / "t.tf"
    path.write_text(text)
    return load_tech_file(str(path))


NOTCH_TECH = """
layerDefinitions( techLayers( ( M1 1 M1 ) ) )
physicalRules( spacingRules( ( minNotch "M1" 0.05 ) ( minWidth "M1" 0.1 ) ) )
"""


class TestSourceContext:
    def test_repr_shows_file_line_and_quoted_source(self):
        assert repr(SourceContext("a.py", 3, 1, "x = 1")) == 'SourceContext(a.py:3, "x = 1")'
        assert repr(SourceContext("b.py", 0, 0, 'say "hi"\t')) == r'SourceContext(b.py:0, "say \"hi\"\t")'

    def test_arguments(self):
        assert str(inspect.signature(SourceContext)) == "(filename, line, column, source_line)"
        with pytest.raises(OverflowError, match="out of range integral type conversion attempted"):
            SourceContext("a.py", -1, 0, "")
        with pytest.raises(TypeError, match="^argument 'source_line': "):
            SourceContext("a.py", 1, 0, 5)
        with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'source_line'"):
            SourceContext("a.py", 1, 0)
        assert not [n for n in vars(SourceContext) if not n.startswith("__")]  # no getters


class TestRunDrc:
    def test_empty_cell(self):
        r = run_drc(Cell("empty"), Technology())
        assert type(r) is DrcResult
        assert len(r) == 0 and r.passed and r.error_count == 0 and r.warning_count == 0
        assert r.skipped == [] and r.violations == []
        assert repr(r) == "DrcResult(passed=True)"
        assert r.render(color=False) == "advice[drc::summary]: DRC passed: no violations found\n"
        assert ANSI.sub("", str(r)) == r.render(color=False) and "\x1b[" in str(r)

    def test_violations_in_order_with_copies(self):
        tech = Technology()
        tech.add_rule(DrcRule.min_width("M1.W", L1, 100))
        r = run_drc(narrow_cell(), tech)
        assert len(r) == 2 and not r.passed and r.error_count == 2
        assert repr(r) == "DrcResult(errors=2, warnings=0, skipped=0)"
        v = r[0]
        assert type(v) is DrcViolation and v is not r[0]
        assert (v.rule_name, v.cell_name, v.layer_id, v.is_error) == ("M1.W", "top", (1, 0), True)
        assert (v.actual_dbu, v.deficit_dbu, v.required_dbu) == (50.0, 50.0, 100)
        assert v.message == "measured width: 50 DBU"
        assert [x.actual_dbu for x in r.violations] == [50.0, 50.0]
        assert r[-1].render(color=False) == r.violations[1].render(color=False)
        text = r.render(color=False)
        assert text.count("error[drc::min_width]") == 2
        assert "DRC complete: 2 violation(s) (2 error(s), 0 warning(s))" in text

    def test_skipped_rules_are_listed_and_noted(self, tmp_path):
        tech = tech_from_text(tmp_path, NOTCH_TECH)
        r = run_drc(narrow_cell(), tech)
        assert r.skipped == [("minNotch.M1", "MinNotch check not yet implemented")]
        assert repr(r) == "DrcResult(errors=2, warnings=0, skipped=1)"
        assert r.render(color=False).endswith("\n  (1 rules skipped — check not yet implemented)\n")
        assert str(r).endswith("\n  (1 rules skipped — check not yet implemented)\n")
        assert repr(run_drc(Cell("e"), tech)) == "DrcResult(errors=0, warnings=0, skipped=1)"

    def test_argument_kinds(self):
        with pytest.raises(TypeError, match="^argument 'tech': 'str' object cannot be converted to 'Technology'"):
            run_drc(Cell("c"), "tech")
        with pytest.raises(TypeError, match="^argument 'cell': "):
            run_drc(Technology(), Technology())
        assert run_drc(tech=Technology(), cell=Cell("c")).passed


class TestIndexing:
    @pytest.mark.parametrize("make", [
        lambda: check_min_width_cell(narrow_cell(), L1, 100),
        lambda: run_drc(narrow_cell(), _width_tech()),
    ])
    def test_negative_and_out_of_range(self, make):
        seq = make()
        assert seq[-1].render(color=False) == seq[1].render(color=False)
        assert seq[-2].render(color=False) == seq[0].render(color=False)
        for bad in (2, -3, 2**40):
            with pytest.raises(IndexError, match="^index out of range$"):
                seq[bad]
        with pytest.raises(TypeError):
            seq[0.0]
        with pytest.raises(TypeError):
            seq["0"]


def _width_tech():
    tech = Technology()
    tech.add_rule(DrcRule.min_width("M1.W", L1, 100))
    return tech


class TestCheckMinWidthCell:
    def test_rule_names(self):
        r = check_min_width_cell(narrow_cell(), L1, 100)
        assert [r[i].rule_name for i in range(len(r))] == ["min_width_100"] * 2
        assert check_min_width_cell(narrow_cell(), L1, 100, rule_name="M1.W")[0].rule_name == "M1.W"
        assert check_min_width_cell(narrow_cell(), L1, 100, rule_name=None)[0].rule_name == "min_width_100"

    def test_report(self):
        r = check_min_width_cell(narrow_cell(), L1, 100)
        assert type(r) is DrcReport
        assert (len(r), r.passed, r.error_count, r.warning_count) == (2, False, 2, 0)
        assert repr(r) == "DrcReport(errors=2, warnings=0)"
        clean = check_min_width_cell(narrow_cell(), L1, 10)
        assert (len(clean), clean.passed, repr(clean)) == (0, True, "DrcReport(passed=True)")
        assert clean.render(color=False) == clean.summary(color=False) == (
            "advice[drc::summary]: DRC passed: no violations found\n")
        summary = r.summary(color=False)
        assert summary.startswith("error[drc::summary]: DRC complete: 2 violation(s) (2 error(s), 0 warning(s))\n")
        assert "✕ min_width_100 — width 50/100 DBU — layer 1 — region (0,0)..(50,1000)" in summary
        assert "✕ min_width_100 — width 50/100 DBU — layer 1 — region (500,0)..(550,1000)" in summary
        assert ANSI.sub("", str(r)) == r.render(color=False)

    def test_contexts_become_notes(self):
        check = SourceContext("check.py", 9, 4, "    report = check(cell)   ")
        made = SourceContext("build.py", 12, 5, "  cell.add_shape(l, s)  ")
        r = check_min_width_cell(narrow_cell(), L1, 100, check_ctx=check, creation_contexts=[None, made])
        text = r.render(color=False)
        first, second = text.split("\n\nerror[drc::min_width]")[:2]
        assert "shape created here" not in first and "note: check invoked here" in first
        assert "note: shape created here\n  ╭─ build.py:12:5\n" in second
        assert "  │ cell.add_shape(l, s)\n" in second  # trimmed
        assert "╭─ check.py:9:4\n" in second and "  │ report = check(cell)\n" in second
        assert r[1].render(color=False).count("note:") == 0  # a single violation renders without contexts
        # A shorter list leaves the later violations without a creation note.
        short = check_min_width_cell(narrow_cell(), L1, 100, creation_contexts=[made])
        assert short.render(color=False).count("shape created here") == 2  # note header + label, once

    def test_argument_errors(self):
        cell = narrow_cell()
        with pytest.raises(OverflowError):
            check_min_width_cell(cell, L1, -1)
        with pytest.raises(OverflowError):
            check_min_width_cell(cell, L1, 2**32)
        with pytest.raises(TypeError, match="^argument 'layer_id': "):
            check_min_width_cell(cell, (1, 0), 100)
        with pytest.raises(TypeError, match="^argument 'creation_contexts': "):
            check_min_width_cell(cell, L1, 100, creation_contexts=["a.py"])
        with pytest.raises(TypeError, match="^argument 'creation_contexts': "):
            check_min_width_cell(cell, L1, 100, creation_contexts="abc")
        with pytest.raises(TypeError, match="^argument 'check_ctx': "):
            check_min_width_cell(cell, L1, 100, check_ctx=1)
        assert len(check_min_width_cell(layer_id=L1, min_width_dbu=100, cell=cell)) == 2


class TestMorphological:
    BAR = [Vertex(0, 0), Vertex(50, 0), Vertex(50, 1000), Vertex(0, 1000)]

    def test_narrow_bar(self):
        passed, regions = check_min_width_morphological(self.BAR, 100)
        assert passed is False and len(regions) == 1
        pts = {(v.x, v.y) for v in regions[0]}
        assert min(x for x, _ in pts) == 0 and max(x for x, _ in pts) == 50
        assert min(y for _, y in pts) == 0 and max(y for _, y in pts) == 1000
        assert all(type(v) is Vertex for v in regions[0])

    def test_wide_enough_and_degenerate(self):
        assert check_min_width_morphological(self.BAR, 10) == (True, [])
        assert check_min_width_morphological(self.BAR, 0) == (True, [])
        assert check_min_width_morphological([], 100) == (True, [])
        assert check_min_width_morphological([Vertex(0, 0), Vertex(5, 5)], 100) == (True, [])
        with pytest.raises(TypeError, match="^argument 'vertices': "):
            check_min_width_morphological([(0, 0)], 100)


class TestViolationObject:
    def test_texts(self):
        v = check_min_width_cell(narrow_cell(), L1, 100, rule_name="M1.W")[0]
        assert repr(v) == "DrcViolation([error] M1.W — minimum width (100 DBU) in cell 'top' on layer 1: " \
                          "measured width: 50 DBU)"
        plain = v.render(color=False)
        assert plain.startswith("error[drc::min_width]: [error] M1.W — minimum width (100 DBU) in cell 'top'\n")
        assert "layer 1 | region (0,0) .. (50,1000)" in plain
        assert "actual: 50 DBU, required: 100 DBU" in plain
        assert "help: Widen the shape to at least 100 DBU (currently 50 DBU, deficit 50 DBU)" in plain
        assert v.render() == str(v) and ANSI.sub("", str(v)) == plain and "\x1b[" in str(v)
        with pytest.raises(TypeError, match="^argument 'color': "):
            v.render(1)
        assert isinstance(v.layer_id, tuple) and not isinstance(v.layer_id, LayerId)

    def test_read_only(self):
        v = check_min_width_cell(narrow_cell(), L1, 100)[0]
        with pytest.raises(AttributeError):
            v.message = "x"

    def test_docstrings(self):
        assert run_drc.__doc__.splitlines()[0] == "Run all active DRC rules from a Technology against a Cell."
        assert check_min_width_cell.__doc__.splitlines()[0] == (
            "Run minimum-width DRC check on a cell and return a DrcReport.")
        assert check_min_width_morphological.__doc__.splitlines()[0] == (
            "Check minimum width of a single polygon (given as a flat vertex list).")
        assert DrcReport.summary.__doc__.startswith(
            "Render just the summary diagnostic (one line per violation, or a pass message).\n\n"
            "Useful when you want the compact summary without the full per-violation detail.")
        assert str(inspect.signature(check_min_width_cell)) == (
            "(cell, layer_id, min_width_dbu, rule_name=None, check_ctx=None, creation_contexts=None)")
