"""Technology and rule classes as a script sees them."""
import inspect
import re

import pytest

from qel_zun import _core
from qel_zun._core import (DrcRule, FillStyle, LayerId, LayerStyle, RuleList,
                           Technology)


def style(name="s"):
    return LayerStyle(10, 20, 30, True, FillStyle.Solid, name)


@pytest.fixture
def demo():
    """Three layers (added out of order) and five rules, one switched off."""
    t = Technology()
    t.add_layer_def(LayerId(40, 0), "V1", style("V1"))
    t.add_layer_def(LayerId(31, 0), "M1", style("M1"))
    t.add_layer_def(LayerId(32, 0), "M2", style("M2"))
    t.add_rule(DrcRule.min_width("minWidth.M1", LayerId(31), 100))
    t.add_rule(DrcRule.min_spacing_inter("minSpacing.M1.M2", LayerId(31), LayerId(32), 70))
    t.add_rule(DrcRule.min_spacing_intra("minSpacing.M1", LayerId(31), 140))
    t.add_rule(DrcRule.min_width("off", LayerId(32), 1))
    t.add_rule(DrcRule.min_enclosure("minEnclosure.M1.V1", LayerId(31), LayerId(40), 20))
    t.disable_rule("off")
    return t


class TestTechnology:
    def test_fresh(self):
        t = Technology()
        assert t.name == ""
        assert t.dbu_per_um == 1000 and t.drc_grid_dbu == 1
        assert t.layers == [] and t.via_layers == [] and t.electrical_parameters == []
        assert t.all_rules() == [] and len(t.active_rules) == 0
        assert repr(t) == 'Technology("")'

    def test_layer_listing_and_snapshot(self):
        t = Technology()
        t.add_layer_def(LayerId(31, 0), "M1", LayerStyle(255, 0, 0, True, FillStyle.Solid, "M1"))
        d = t.layers[0]
        assert (d.name, d.layer, d.datatype, d.abbrev) == ("M1", 31, 0, "")
        assert t.layer_abbrev(LayerId(31, 0)) is None
        assert t.layer_abbrev(LayerId(99, 0)) is None
        assert str(d) == "M1 (31:0, abbrev=)"
        assert repr(d) == 'LayerDef(layer=31, datatype=0, name="M1", abbrev="")'
        # A snapshot: redefining the layer later does not change it.
        t.add_layer_def(LayerId(31, 0), "Metal1", style())
        assert d.name == "M1" and t.layers[0].name == "Metal1" and len(t.layers) == 1

    def test_layers_sorted_by_number_then_datatype(self):
        t = Technology()
        for lid in [(32, 0), (31, 2), (31, 0)]:
            t.add_layer_def(LayerId(*lid), f"L{lid}", style())
        assert [(d.layer, d.datatype) for d in t.layers] == [(31, 0), (31, 2), (32, 0)]

    def test_layer_def_repr_escapes(self):
        t = Technology()
        t.add_layer_def(LayerId(1), 'a"b\\c', style())
        assert repr(t.layers[0]) == 'LayerDef(layer=1, datatype=0, name="a\\"b\\\\c", abbrev="")'

    def test_dbu_per_um_attribute(self):
        t = Technology()
        t.dbu_per_um = 2000
        assert t.dbu_per_um == 2000
        t.dbu_per_um = 2**32 - 1
        assert t.dbu_per_um == 2**32 - 1
        with pytest.raises(AttributeError) as e:
            del t.dbu_per_um
        assert str(e.value) == "can't delete attribute"
        for bad in (-1, 2**32):
            with pytest.raises(OverflowError) as e:
                t.dbu_per_um = bad
            assert str(e.value) == "out of range integral type conversion attempted"
        with pytest.raises(TypeError):
            t.dbu_per_um = 1.5
        assert t.dbu_per_um == 2**32 - 1
        for ro in ("name", "drc_grid_dbu", "layers", "active_rules"):
            with pytest.raises(AttributeError):
                setattr(t, ro, 1)

    def test_rule_lookups(self, demo):
        assert demo.min_width(LayerId(31)) == 100
        assert demo.min_width(LayerId(32)) is None  # its only rule is off
        assert demo.min_spacing(LayerId(31), LayerId(31)) == 140
        assert demo.min_spacing(LayerId(31), LayerId(32)) == 70
        assert demo.min_enclosure(LayerId(31), LayerId(40)) == 20
        assert demo.min_enclosure(LayerId(40), LayerId(31)) is None

    def test_rule_errors_leave_technology_unchanged(self):
        t = Technology()
        t.add_rule(DrcRule.min_width("w", LayerId(1, 0), 100))
        with pytest.raises(ValueError) as e:
            t.add_rule(DrcRule.min_width("w", LayerId(1, 0), 200))
        assert str(e.value) == "duplicate DRC rule name: 'w'"
        assert len(t.all_rules()) == 1 and t.min_width(LayerId(1)) == 100
        for switch in (t.enable_rule, t.disable_rule):
            with pytest.raises(ValueError) as e:
                switch("nope")
            assert str(e.value) == "unknown DRC rule: 'nope'"
        assert t.all_rules()[0][1] is True

    def test_enable_disable(self):
        t = Technology()
        t.add_rule(DrcRule.min_width("w", LayerId(1, 0), 100))
        t.disable_rule("w")
        [(rule, enabled)] = t.all_rules()
        assert type(rule) is DrcRule and rule.name == "w" and enabled is False
        assert len(t.active_rules) == 0 and t.min_width(LayerId(1, 0)) is None
        t.enable_rule("w")
        assert t.all_rules()[0][1] is True and t.min_width(LayerId(1, 0)) == 100

    def test_added_rule_is_a_copy(self):
        t = Technology()
        r = DrcRule.min_width("w", LayerId(1), 5)
        t.add_rule(r)
        got = t.active_rules[0]
        assert got is not r and got.name == "w"
        assert t.active_rules[0] is not t.active_rules[0]

    def test_rule_list_is_a_snapshot(self):
        t = Technology()
        rules = t.active_rules
        t.add_rule(DrcRule.min_width("w", LayerId(1), 5))
        assert len(rules) == 0 and len(t.active_rules) == 1

    def test_signatures_and_docstrings(self):
        assert str(inspect.signature(Technology)) == "()"
        assert str(inspect.signature(Technology.report)) == "(self, /, color=True)"
        assert str(inspect.signature(Technology.add_layer_def)) == "(self, /, layer_id, name, style)"
        assert str(inspect.signature(LayerStyle)) == "(r, g, b, visible, fill, name)"
        assert not Technology.__doc__
        assert Technology.min_width.__doc__ == (
            "Largest `MinWidth` rule (DBU) on `layer`, or `None` if the tech has\n"
            "none. Thin lookup over `active_rules_for_layer` so scripts can pull\n"
            "the value straight from the tech instead of hardcoding it.")
        assert Technology.add_rule.__doc__ == (
            "Add a DRC rule to this technology.\n\n"
            "Use the static constructors on `DrcRule` (e.g. `DrcRule.min_spacing_intra`,\n"
            "`DrcRule.min_enclosure`) to build a rule, then pass it here.")
        assert Technology.summary.__doc__ == "Compact one-page summary: counts per section with property hints."
        assert Technology.layers.__doc__ == "All registered layers as `LayerDef` objects."
        assert Technology.enable_rule.__doc__ is None
        assert DrcRule.__doc__ == "A DRC rule from the technology file."
        assert DrcRule.kind_name.__doc__ == (
            'String tag of the rule kind, e.g. "MinWidth", "MinSpacing", "MinEnclosure".')
        assert DrcRule.min_spacing_intra.__doc__ == (
            "Build a same-layer MinSpacing rule (shapes on the same layer must be at\n"
            "least `threshold_dbu` apart).")
        assert str(inspect.signature(DrcRule.min_enclosure)) == "(name, outer, inner, amount_dbu)"
        assert "len()" in RuleList.__doc__ and "technology.active_rules" in RuleList.__doc__


PLAIN_REPORT = (
    "\n"
    'Technology("<unnamed>")  [1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\n'
    "     3  layers                    → .layers\n"
    "     4  active DRC rules          → .active_rules\n"
    "\n"
    "tech.layers  (3)\n"
    "────────────────────────────────────────────────────────────────────────────────\n"
    "    ID  Name  Abbrev  Kind\n"
    "  ────  ────  ────────────  ──────────────\n"
    "    31  M1                  \n"
    "    32  M2                  \n"
    "    40  V1                  \n"
    "\n"
    "tech.active_rules  (4)\n"
    "────────────────────────────────────────────────────────────────────────────────\n"
    "\n"
    "  MinEnclosure  (1)\n"
    "  Rule name                            Layer         Other         Value  Sev\n"
    "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
    "  minEnclosure.M1.V1                      M1            V1        20 DBU  E\n"
    "\n"
    "  MinSpacing  (2)\n"
    "  Rule name                            Layer         Other         Value  Sev\n"
    "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
    "  minSpacing.M1                           M1             —       140 DBU  E\n"
    "  minSpacing.M1.M2                        M1            M2        70 DBU  E\n"
    "\n"
    "  MinWidth  (1)\n"
    "  Rule name                            Layer         Other         Value  Sev\n"
    "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
    "  minWidth.M1                             M1             —       100 DBU  E\n"
    "\n"
    "════════════════════════════════════════════════════════════════════════════════")

RULE_TABLE = (
    "┌────────────────────┬──────────────┬─────────┬─────────┬─────┐\n"
    "│ \x1b[1mRule\x1b[0m               ┆ \x1b[1mKind\x1b[0m         ┆ \x1b[1mLayer\x1b[0m   ┆ "
    "\x1b[1mValue\x1b[0m   ┆ \x1b[1mSev\x1b[0m │\n"
    "╞════════════════════╪══════════════╪═════════╪═════════╪═════╡\n"
    "│ minEnclosure.M1.V1 ┆ MinEnclosure ┆ M1 / V1 ┆ 20 DBU  ┆ E   │\n"
    "├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┤\n"
    "│ minSpacing.M1      ┆ MinSpacing   ┆ M1      ┆ 140 DBU ┆ E   │\n"
    "├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┤\n"
    "│ minSpacing.M1.M2   ┆ MinSpacing   ┆ M1 / M2 ┆ 70 DBU  ┆ E   │\n"
    "├╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌╌╌╌╌┼╌╌╌╌╌┤\n"
    "│ minWidth.M1        ┆ MinWidth     ┆ M1      ┆ 100 DBU ┆ E   │\n"
    "└────────────────────┴──────────────┴─────────┴─────────┴─────┘")


class TestReports:
    def test_full_report(self, demo):
        # The text itself (and its colours) is the engine's, checked in
        # tests/cpp/tech; here: the Python-built technology's report, the
        # argument forms and str(). Colour is the default and only decorates.
        assert demo.report(False) == PLAIN_REPORT
        assert demo.report(color=False) == PLAIN_REPORT
        coloured = demo.report()
        assert demo.report(True) == coloured and str(demo) == coloured
        assert coloured != PLAIN_REPORT and re.sub("\x1b\\[[0-9;]*m", "", coloured) == PLAIN_REPORT

    def test_summary(self, demo):
        assert demo.summary() == (
            'Technology("<unnamed>")  [1 DBU = 1 nm | drcGrid: 1 DBU (0.0010 µm)]\n'
            "     3  layers                    → .layers\n"
            "     4  active DRC rules          → .active_rules")

    def test_report_color_must_be_bool(self, demo):
        with pytest.raises(TypeError) as e:
            demo.report(1)
        assert str(e.value).startswith("argument 'color': ")

    def test_dbu_setting_reaches_the_report(self):
        t = Technology()
        t.dbu_per_um = 2000
        assert t.summary() == (
            'Technology("<unnamed>")  [1 DBU = 0.5 nm | drcGrid: 1 DBU (0.0005 µm)]\n'
            "     0  layers                    → .layers")

    def test_rule_table(self, demo):
        rules = demo.active_rules
        assert str(rules) == RULE_TABLE
        assert repr(rules) == "RuleList(4 rules)"

    def test_rule_table_keeps_names_of_when_it_was_made(self, demo):
        rules = demo.active_rules
        demo.add_layer_def(LayerId(31, 0), "Metal1", style())
        assert str(rules) == RULE_TABLE
        assert "Metal1 / V1" in str(demo.active_rules)


class TestRuleList:
    def test_sequence(self, demo):
        rules = demo.active_rules
        names = ["minWidth.M1", "minSpacing.M1.M2", "minSpacing.M1", "minEnclosure.M1.V1"]
        assert len(rules) == 4
        assert [r.name for r in rules] == names
        assert [rules[i].name for i in range(4)] == names
        assert rules[-1].name == "minEnclosure.M1.V1" and rules[-4].name == "minWidth.M1"

    @pytest.mark.parametrize("idx", [4, 5, -5, 2**62])
    def test_index_out_of_range(self, demo, idx):
        with pytest.raises(IndexError) as e:
            demo.active_rules[idx]
        assert str(e.value) == "index out of range"

    @pytest.mark.parametrize("key", ["0", 1.0, slice(0, 2), None])
    def test_index_must_be_int(self, demo, key):
        with pytest.raises(TypeError) as e:
            demo.active_rules[key]
        assert str(e.value).startswith("argument 'idx': ")

    def test_iterator(self, demo):
        rules = demo.active_rules
        it = iter(rules)
        assert type(it).__name__ == "PyRuleListIter"
        assert iter(it) is it
        assert not hasattr(_core, "PyRuleListIter")
        assert next(it).name == "minWidth.M1"
        assert [r.name for r in it] == ["minSpacing.M1.M2", "minSpacing.M1", "minEnclosure.M1.V1"]
        with pytest.raises(StopIteration):
            next(it)
        with pytest.raises(StopIteration):
            next(it)
        with pytest.raises(TypeError) as e:
            type(it)()
        assert str(e.value) == "No constructor defined for PyRuleListIter"

    def test_iterators_are_independent(self, demo):
        rules = demo.active_rules
        a, b = iter(rules), iter(rules)
        next(a)
        assert next(b).name == "minWidth.M1"
        assert next(a).name == "minSpacing.M1.M2"

    def test_empty(self):
        rules = Technology().active_rules
        assert len(rules) == 0 and list(rules) == [] and repr(rules) == "RuleList(0 rules)"
        with pytest.raises(IndexError):
            rules[0]
        with pytest.raises(IndexError):
            rules[-1]


class TestDrcRule:
    @pytest.mark.parametrize("make, expected", [
        (lambda: DrcRule.min_width("minWidth.M1", LayerId(31, 0), 100),
         ("minWidth.M1", "MinWidth", 100, None, (31, 0), None, "Error")),
        (lambda: DrcRule.min_spacing_intra("s", LayerId(2, 1), 7),
         ("s", "MinSpacing", 7, None, (2, 1), None, "Error")),
        (lambda: DrcRule.min_spacing_inter("x", LayerId(2), LayerId(2), 9),
         ("x", "MinSpacing", 9, None, (2, 0), (2, 0), "Error")),
        (lambda: DrcRule.min_enclosure("e", LayerId(31, 0), LayerId(50, 0), 20),
         ("e", "MinEnclosure", 20, None, (31, 0), (50, 0), "Error")),
        (lambda: DrcRule.min_width("big", LayerId(65535, 65535), 2**32 - 1),
         ("big", "MinWidth", 2**32 - 1, None, (65535, 65535), None, "Error")),
    ])
    def test_attributes(self, make, expected):
        r = make()
        assert (r.name, r.kind_name, r.threshold_dbu, r.area_threshold_dbu2, r.primary_layer_id,
                r.other_layer_id, r.severity) == expected

    def test_repr(self):
        r = DrcRule.min_width("minWidth.M1", LayerId(31, 0), 100)
        assert repr(r) == str(r) == 'DrcRule("minWidth.M1", kind=MinWidth, layer=31:0)'
        e = DrcRule.min_enclosure('a"\n', LayerId(3, 4), LayerId(5), 1)
        assert repr(e) == 'DrcRule("a\\"\\n", kind=MinEnclosure, layer=3:4)'

    def test_arguments_checked_by_type_only(self):
        assert DrcRule.min_width("", LayerId(0), 0).threshold_dbu == 0
        with pytest.raises(OverflowError):
            DrcRule.min_width("w", LayerId(1), -1)
        with pytest.raises(OverflowError):
            DrcRule.min_width("w", LayerId(1), 2**32)
        with pytest.raises(TypeError) as e:
            DrcRule.min_width("w", (1, 0), 5)
        assert str(e.value) == "argument 'layer': 'tuple' object cannot be converted to 'LayerId'"

    def test_read_only(self):
        r = DrcRule.min_width("w", LayerId(1), 5)
        with pytest.raises(AttributeError):
            r.name = "x"


class TestSmallClasses:
    def test_layer_style_ranges(self):
        with pytest.raises(OverflowError) as e:
            LayerStyle(256, 0, 0, True, FillStyle.Solid, "x")
        assert str(e.value) == "out of range integral type conversion attempted"
        with pytest.raises(OverflowError):
            LayerStyle(0, -1, 0, True, FillStyle.Solid, "x")
        with pytest.raises(TypeError) as e:
            LayerStyle(0, 0, 0, 1, FillStyle.Solid, "x")
        assert str(e.value).startswith("argument 'visible': ")
        with pytest.raises(TypeError) as e:
            LayerStyle(0, 0, 0, True, 0, "x")
        assert str(e.value) == "argument 'fill': 'int' object cannot be converted to 'FillStyle'"
        s = LayerStyle(255, 255, 255, False, FillStyle.NoFill, "")
        assert [n for n in dir(s) if not n.startswith("__")] == []

    @pytest.mark.parametrize("name, value", [("Solid", 0), ("NoFill", 1), ("Diagonal", 2),
                                             ("DiagonalBack", 3), ("Horizontal", 4), ("Vertical", 5)])
    def test_fill_style(self, name, value):
        m = getattr(FillStyle, name)
        assert m is getattr(FillStyle, name)
        assert int(m) == value and m == value and not (m != value)
        assert repr(m) == str(m) == f"FillStyle.{name}"
        with pytest.raises(TypeError):
            hash(m)


SMALL_TF = """\
controls(
 techParams(
  ( mfgGrid        0.005 )
 )
)
layerDefinitions(
 techLayers(
  ( METAL1         31         M1   )
  ( METAL2         32         M2   )
  ( VIA1           40         V1   )
 )
)
layerRules(
 viaLayers(
  ( METAL1  VIA1  METAL2 )
 )
 layerFunctions(
  ( METAL1  "metal"   1 )
 )
)
physicalRules(
 spacingRules(
  ( minWidth    "METAL1"            0.1 )
  ( minArea     "METAL2"            0.004 )
 )
 orderedSpacingRules(
  ( minEnclosure  "METAL1"  "VIA1"    0.02 )
 )
)
electricalRules(
 characterizationRules(
  ( contactRes  "VIA1"    5.0 )
  ( sheetRes    "METAL1"  0.08 )
 )
)
"""

SMALL_REPORT = (
    "\n"
    'Technology("small")  [1 DBU = 1 nm | drcGrid: 5 DBU (0.0050 µm)]\n'
    "     3  layers                    → .layers\n"
    "     1  via stacks                → iter_vias()\n"
    "     2  layer kinds               → .layers[n].kind\n"
    "     3  active DRC rules          → .active_rules\n"
    "     2  electrical params         → iter_electrical_params()\n"
    "\n"
    "tech.layers  (3)\n"
    "────────────────────────────────────────────────────────────────────────────────\n"
    "    ID  Name    Abbrev  Kind\n"
    "  ────  ──────  ────────────  ──────────────\n"
    "    31  METAL1  M1            metal\n"
    "    32  METAL2  M2            \n"
    "    40  VIA1    V1            via\n"
    "\n"
    "tech.via_layers  (1)\n"
    "────────────────────────────────────────────────────────────────────────────────\n"
    "  Bottom          Cut             Top\n"
    "  ──────────────  ──────────────  ──────────────\n"
    "  METAL1          VIA1            METAL2\n"
    "\n"
    "tech.active_rules  (3)\n"
    "────────────────────────────────────────────────────────────────────────────────\n"
    "\n"
    "  MinArea  (1)\n"
    "  Rule name                            Layer         Other         Value  Sev\n"
    "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
    "  minArea.METAL2                      METAL2             —     4000 DBU²  E\n"
    "\n"
    "  MinEnclosure  (1)\n"
    "  Rule name                            Layer         Other         Value  Sev\n"
    "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
    "  minEnclosure.METAL1.VIA1            METAL1          VIA1        20 DBU  E\n"
    "\n"
    "  MinWidth  (1)\n"
    "  Rule name                            Layer         Other         Value  Sev\n"
    "  ────────────────────────────  ────────────  ────────────  ────────────  ───\n"
    "  minWidth.METAL1                     METAL1             —       100 DBU  E\n"
    "\n"
    "tech.electrical_parameters  (2)\n"
    "────────────────────────────────────────────────────────────────────────────────\n"
    "  Layer                 Kind            Value\n"
    "  ────────────────────  ──────────────  ────────────\n"
    "  METAL1                SheetResistance  0.08\n"
    "  VIA1                  ContactResistance  5\n"
    "\n"
    "════════════════════════════════════════════════════════════════════════════════")


@pytest.fixture
def small(tmp_path):
    path = tmp_path / "small.tf"
    path.write_text(SMALL_TF)
    return _core.load_tech_file(str(path))


class TestTechFile:
    def test_loaded_technology(self, small):
        assert repr(small) == 'Technology("small")'  # named after the file
        assert small.name == "small" and small.drc_grid_dbu == 5 and small.dbu_per_um == 1000
        assert [repr(d) for d in small.layers] == [
            'LayerDef(layer=31, datatype=0, name="METAL1", abbrev="M1")',
            'LayerDef(layer=32, datatype=0, name="METAL2", abbrev="M2")',
            'LayerDef(layer=40, datatype=0, name="VIA1", abbrev="V1")']
        assert str(small.layers[0]) == "METAL1 (31:0, abbrev=M1)"
        assert small.layer_abbrev(LayerId(40)) == "V1"
        assert small.report(False) == SMALL_REPORT

    def test_via_layers(self, small):
        [v] = small.via_layers
        assert (v.bottom, v.cut, v.top) == (31, 40, 32)
        assert repr(v) == str(v) == "ViaLayer(bottom=31, cut=40, top=32)"

    def test_electrical_parameters(self, small):
        sheet, contact = sorted(small.electrical_parameters, key=lambda p: p.layer)
        assert (sheet.kind, sheet.layer, sheet.value) == ("SheetResistance", 31, 0.08)
        assert (contact.kind, contact.layer, contact.value) == ("ContactResistance", 40, 5.0)
        assert type(contact.value) is float
        assert repr(contact) == str(contact) == "ElectricalParameter(ContactResistance, layer=40, value=5)"
        assert repr(sheet) == "ElectricalParameter(SheetResistance, layer=31, value=0.08)"

    def test_loaded_rules(self, small):
        got = {r.name: (r.kind_name, r.threshold_dbu, r.area_threshold_dbu2, r.primary_layer_id,
                        r.other_layer_id, r.severity) for r in small.active_rules}
        assert got == {
            "minWidth.METAL1": ("MinWidth", 100, None, (31, 0), None, "Error"),
            "minArea.METAL2": ("MinArea", None, 4000, (32, 0), None, "Error"),
            "minEnclosure.METAL1.VIA1": ("MinEnclosure", 20, None, (31, 0), (40, 0), "Error"),
        }
        assert str(small.active_rules).splitlines()[3] == (
            "│ minArea.METAL2           ┆ MinArea      ┆ METAL2        ┆ 4000 DBU² ┆ E   │")

    def test_missing_file(self, tmp_path):
        with pytest.raises(OSError) as e:
            _core.load_tech_file(str(tmp_path / "missing.tf"))
        assert str(e.value) == f"tech file read failed: {tmp_path / 'missing.tf'}: No such file or directory"
        with pytest.raises(OSError) as e:
            _core.load_tech_file("missing.tf")
        assert str(e.value).startswith("tech file read failed: ")

    def test_unreadable_inputs(self, tmp_path):
        bad = tmp_path / "bad.tf"
        bad.write_text("controls(\n techParams(\n")
        with pytest.raises(OSError) as e:
            _core.load_tech_file(str(bad))
        assert str(e.value).startswith("tech file parse error at line ")
        with pytest.raises(OSError) as e:
            _core.load_tech_file(str(tmp_path))
        assert str(e.value) == f"tech file read failed: {tmp_path}: Is a directory"
        # A NUL byte would make the system open a shorter path: refused, and
        # the whole message survives.
        with pytest.raises(OSError) as e:
            _core.load_tech_file(str(bad) + "\0.x")
        assert str(e.value) == f"tech file read failed: {bad}\0.x: path contains a NUL byte"

    def test_path_must_be_str(self, tmp_path):
        with pytest.raises(TypeError) as e:
            _core.load_tech_file(tmp_path / "x.tf")
        assert str(e.value) == "argument 'path': 'PosixPath' object cannot be converted to 'str'"
        assert str(inspect.signature(_core.load_tech_file)) == "(path)"
        assert _core.load_tech_file.__doc__ == (
            "Load a Cadence Virtuoso `.tf` technology file and return a `Technology` object.")
