"""Cell.add_shape's automatic check: one UserWarning per new violation."""
import warnings

import pytest

from qel_zun._core import Cell, DrcRule, FillStyle, LayerId, LayerStyle, Shape, Technology

L1 = LayerId(1)
SPACING_80 = "DRC [M1.S.1] L1:0  actual=80  required=100  — spacing 80.00 DBU on layer M1 (min 100)"


def m1_tech():
    tech = Technology()
    tech.add_layer_def(L1, "M1", LayerStyle(255, 0, 0, True, FillStyle.Solid, "M1"))
    tech.add_rule(DrcRule.min_spacing_intra("M1.S.1", L1, 100))
    tech.add_rule(DrcRule.min_width("M1.W.1", L1, 50))
    return tech


def added(cell, shape, **kw):
    """The warning texts of one add_shape, in order."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        cell.add_shape(L1, shape, **kw)
    assert all(w.category is UserWarning for w in caught)
    return [str(w.message) for w in caught]


def test_new_violations_warn_once_each_in_order():
    cell = Cell("top", m1_tech())
    assert added(cell, Shape.rect(0, 0, 100, 100)) == []
    with pytest.warns(UserWarning) as record:
        cell.add_shape(L1, Shape.rect(180, 0, 280, 100))
    assert [str(w.message) for w in record] == [SPACING_80]
    # A 30-wide bar 80 from the second square: the width finding is new, the
    # spacing of 80 is not (same fingerprint as the one already there).
    assert added(cell, Shape.rect(360, 0, 390, 100)) == [
        "DRC [M1.W.1] L1:0  actual=30  required=50  — measured width: 30 DBU"]
    assert len(cell.get_shapes_on_layer(L1)) == 3


def test_check_false_and_auto_check_off_skip_the_check():
    cell = Cell("top", m1_tech())
    cell.add_shape(L1, Shape.rect(0, 0, 100, 100))
    assert added(cell, Shape.rect(180, 0, 280, 100), check=False) == []
    cell.auto_check = False
    assert added(cell, Shape.rect(0, 180, 100, 280)) == []
    # check=True overrides the switch; the earlier findings are not new.
    assert added(cell, Shape.rect(360, 0, 460, 100), check=True) == []
    assert added(cell, Shape.rect(540, 0, 640, 100), check=True) == []
    assert added(cell, Shape.rect(710, 0, 810, 100), check=True) == [
        "DRC [M1.S.1] L1:0  actual=70  required=100  — spacing 70.00 DBU on layer M1 (min 100)"]


def test_without_technology_nothing_is_checked():
    cell = Cell("top")
    assert added(cell, Shape.rect(0, 0, 100, 100), check=True) == []
    assert added(cell, Shape.rect(180, 0, 190, 100), check=True) == []
    assert len(cell.get_shapes_on_layer(L1)) == 2


def test_error_filter_raises_after_inserting():
    cell = Cell("top", m1_tech())
    cell.add_shape(L1, Shape.rect(0, 0, 100, 100))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match=r"^DRC \[M1\.S\.1\]"):
            cell.add_shape(L1, Shape.rect(180, 0, 280, 100))
    assert len(cell.get_shapes_on_layer(L1)) == 2


def test_replacing_the_technology_starts_over():
    cell = Cell("top", m1_tech())
    cell.add_shape(L1, Shape.rect(0, 0, 100, 100))
    assert added(cell, Shape.rect(180, 0, 280, 100)) == [SPACING_80]
    stricter = Technology()
    stricter.add_rule(DrcRule.min_spacing_intra("M1.S.2", L1, 200))
    cell.attach_tech(stricter)
    # Both gaps of 80 existed before this insertion under the new rules, the
    # 150 gap is new.
    assert added(cell, Shape.rect(430, 0, 530, 100)) == [
        "DRC [M1.S.2] L1:0  actual=150  required=200  — spacing 150.00 DBU on layer L1:0 (min 200)"]
    cell.detach_tech()
    assert added(cell, Shape.rect(540, 0, 550, 100), check=True) == []
