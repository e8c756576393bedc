"""Bad input through every entry point of `_core`.

One table: a row per function or method and per kind of bad argument (wrong
kind, integer out of range, NaN/inf, empty or degenerate geometry), with the
exception the call must raise, or OK where the input is degenerate but valid.

The table runs in a child interpreter that reports each row as it finishes, so
a crash or a hang shows as that row failing (and the rest still run in a fresh
child) instead of killing the pytest run.
"""
import json
import subprocess
import sys
import textwrap

import pytest

OK = "OK"

# Fresh fixtures for every row, so one row's side effects cannot leak into another.
SETUP = textwrap.dedent("""
    from qel_zun._core import *
    import qel_zun._core as core
    NAN, INF = float("nan"), float("inf")
    V = Vertex
    L = LayerId(1, 0)
    tech = Technology()
    tech.add_layer_def(L, "M1", LayerStyle(255, 0, 0, True, FillStyle.Solid, "M1"))
    tech.add_rule(DrcRule.min_width("w", L, 100))
    tech.add_rule(DrcRule.min_spacing_intra("s", L, 100))
    s = Shape.rect(0, 0, 1000, 1000)
    thin = Shape.rect(2000, 0, 2010, 1000)
    cell = Cell("A", tech)
    cell.add_shape(L, s)
    cell.add_shape(L, thin, check=False)
    lib = Library("lib")
    cid = lib.add_cell(cell)
    inst = Instance("i", cid, 0, 0, Orientation.R0)
    poly = Polygon.rect(100, 100)
    tri = [V(0, 0), V(100, 0), V(0, 100)]
    IMIN, IMAX = -2**31, 2**31 - 1
    big = [V(IMIN, IMIN), V(IMAX, IMIN), V(IMAX, IMAX), V(IMIN, IMAX)]
    cfg = LegalizeConfig(1, 1)
    design = Design(tech, lib)
    res = run_drc(cell, tech)
    rep = check_min_width_cell(cell, L, 100)
    viol = res[0]
    rules = tech.active_rules

    class RaisingSeq:  # a sequence whose third item cannot be read
        def __len__(self): return 5
        def __getitem__(self, i):
            if i == 2: raise KeyError("boom")
            return V(i, i)

    class ShortSeq:  # claims 2**62 items (no reserving that), has three
        def __len__(self): return 2**62
        def __getitem__(self, i):
            if i >= 3: raise IndexError(i)
            return V(i, 0)

    degen = Cell("degen", tech)  # every degenerate shape the constructors accept
    for d in (Shape.polygon([]), Shape.polygon([V(0, 0)]), Shape.polygon([V(0, 0), V(10, 0)]),
              Shape.path([], 10, EndStyle.Round), Shape.path([V(0, 0), V(0, 0)], 0, EndStyle.Square),
              Shape.rect(5, 5, 5, 5)):
        degen.add_shape(L, d, check=False)

    class BadIndex:  # an int-like whose conversion fails
        def __index__(self): raise RuntimeError("no index")

    class HugeIndex:
        def __index__(self): return 2**70
""")

E_IDX_OR_OVF = "IndexError|OverflowError"

# (row id, statement, expected exception class name, or OK)
ROWS = [
    # --- module functions (launch_viewer is left out: it opens a window) ---
    ("morph-vertices-str", 'check_min_width_morphological("abc", 10)', "TypeError"),
    ("morph-vertices-elem", "check_min_width_morphological([1, 2, 3], 10)", "TypeError"),
    ("morph-width-u32-high", "check_min_width_morphological(tri, 2**32)", "OverflowError"),
    ("morph-width-negative", "check_min_width_morphological(tri, -1)", "OverflowError"),
    ("morph-extreme-coords", "check_min_width_morphological(big, 10)", OK),
    ("morph-width-float", "check_min_width_morphological(tri, 1.5)", "TypeError"),
    ("morph-empty", "check_min_width_morphological([], 10)", OK),
    ("morph-1-vertex", "check_min_width_morphological([V(0, 0)], 10)", OK),
    ("morph-2-vertex", "check_min_width_morphological([V(0, 0), V(5, 5)], 10)", OK),
    ("mwcell-cell-kind", "check_min_width_cell(lib, L, 100)", "TypeError"),
    ("mwcell-layer-kind", "check_min_width_cell(cell, (1, 0), 100)", "TypeError"),
    ("mwcell-width-u64", "check_min_width_cell(cell, L, 2**64)", "OverflowError"),
    ("mwcell-rule-name-kind", "check_min_width_cell(cell, L, 100, rule_name=1)", "TypeError"),
    ("mwcell-ctx-kind", 'check_min_width_cell(cell, L, 100, check_ctx="x")', "TypeError"),
    ("mwcell-contexts-str", 'check_min_width_cell(cell, L, 100, creation_contexts="x")', "TypeError"),
    ("read-gds-kind", "read_gds_file(1)", "TypeError"),
    ("read-gds-missing", 'read_gds_file("/nonexistent/x.gds")', "OSError"),
    ("read-gds-directory", 'read_gds_file("/tmp")', "OSError"),
    ("read-gds-empty-file", 'read_gds_file("/dev/null")', "OSError"),
    ("write-gds-design-kind", 'write_gds_file(lib, "/tmp/never.gds")', "TypeError"),
    ("write-gds-path-kind", "write_gds_file(design, None)", "TypeError"),
    ("write-gds-bad-dir", 'write_gds_file(design, "/nonexistent/dir/x.gds")', "OSError"),
    ("load-tech-kind", "load_tech_file(b'/x.tf')", "TypeError"),
    ("load-tech-missing", 'load_tech_file("/nonexistent/x.tf")', "OSError"),
    ("load-tech-directory", 'load_tech_file("/tmp")', "OSError"),
    ("run-drc-tech-kind", "run_drc(cell, None)", "TypeError"),
    ("run-drc-empty-cell", 'run_drc(Cell("e"), tech)', OK),
    ("legpoly-config-kind", "legalize_polygon(tri, None)", "TypeError"),
    ("legpoly-vertices-str", 'legalize_polygon("abc", cfg)', "TypeError"),
    ("legpoly-empty", "legalize_polygon([], cfg)", OK),
    ("legpoly-extreme-coords", "legalize_polygon(big, LegalizeConfig(2**30, 1))", OK),
    ("legpoly-2-vertex", "legalize_polygon([V(0, 0), V(5, 5)], cfg)", OK),
    ("legcell-layer-kind", "legalize_cell_layer(cell, 1, tech)", "TypeError"),
    ("legcell-layer-unknown", 'legalize_cell_layer(cell, "M9", tech)', "ValueError"),
    ("legcell-config-kind", "legalize_cell_layer(cell, L, tech, config=1)", "TypeError"),
    ("rebuild-cache-tech-kind", "rebuild_interaction_cache(cell, None)", "TypeError"),
    ("legal-place-layer-kind", "is_legal_placement(poly, V(0, 0), cell, 1)", "TypeError"),
    ("legal-place-footprint-kind", "is_legal_placement(s, V(0, 0), cell, L)", "TypeError"),
    ("legal-place-empty-footprint", "rebuild_interaction_cache(cell, tech); is_legal_placement(Polygon([]), V(0, 0), cell, L)", OK),
    ("maxtrans-dx-kind", 'max_legal_translation(poly, V(0, 0), "1", 0.0, cell, L)', "TypeError"),
    # A direction that is not finite names no axis.
    ("maxtrans-dx-nan", "max_legal_translation(poly, V(5000, 5000), NAN, 0.0, cell, L)", "ValueError"),
    ("maxtrans-dx-inf", "max_legal_translation(poly, V(5000, 5000), INF, 0.0, cell, L)", "ValueError"),
    ("maxtrans-dy-inf", "max_legal_translation(poly, V(5000, 5000), 0.0, -INF, cell, L)", "ValueError"),
    ("maxtrans-degenerate-footprint", "rebuild_interaction_cache(cell, tech); max_legal_translation(Polygon([V(0, 0)]), V(5000, 5000), 1.0, 0.0, cell, L)", OK),
    # --- degenerate geometry through the engines, and misbehaving sequences ---
    ("degen-cell-drc", "run_drc(degen, tech); check_min_width_cell(degen, L, 100)", OK),
    ("degen-cell-legalize", "rebuild_interaction_cache(degen, tech); legalize_cell_layer(degen, L, tech)", OK),
    ("degen-cell-gds-roundtrip", 'import tempfile, os; lib2 = Library("l"); lib2.add_cell(degen); '
     'f = os.path.join(tempfile.mkdtemp(), "d.gds"); write_gds_file(Design(tech, lib2), f); read_gds_file(f)', OK),
    ("degen-anchor-empty-polygon", 'Cell("q", tech).place_relative(Shape.polygon([]), L, L, (10, 10), "left", gap=5)', OK),
    ("degen-anchor-empty-cell", 'Cell("q", tech).place_relative(Cell("e"), L, L, (10, 10), "left", gap=5)', OK),
    ("degen-enclosure-empty-inner", 'Cell("q", tech).add_shape_with_enclosure(L, Shape.polygon([]), L, 5)', OK),
    ("seq-item-raises", "Polygon(RaisingSeq())", "KeyError"),
    ("seq-length-lies", "Polygon(ShortSeq())", "IndexError"),
    ("seq-length-lies-creation-contexts", "check_min_width_cell(cell, L, 100, creation_contexts=ShortSeq())", "IndexError"),
    ("index-protocol-raises", "Vertex(BadIndex(), 0)", "RuntimeError"),
    ("index-protocol-i32", "Vertex(HugeIndex(), 0)", "OverflowError"),
    ("seq-iterator-not-sequence", "Polygon(iter(tri))", "TypeError"),
    ("str-lone-surrogate", 'Library("\\udcff")', "ValueError"),
    ("str-lone-surrogate-layer-name", 'cell.add_shape("\\udcff", s)', "ValueError"),
    ("path-nul-byte", 'read_gds_file("/tmp/a\\x00b")', "OSError|ValueError"),
    # --- call shape (the methods without parameters get only this) ---
    ("shape-extra-positional", "cell.detach_tech(1)", "TypeError"),
    ("shape-extra-positional-getter", "s.get_polygon(None)", "TypeError"),
    ("shape-unexpected-keyword", "Vertex(1, 2, z=3)", "TypeError"),
    ("shape-multiple-values", "Vertex(1, x=1)", "TypeError"),
    ("shape-keyword-to-no-arg", "tech.all_rules(color=True)", "TypeError"),
    # --- Vertex, LayerId, CellId ---
    ("vertex-float", "Vertex(1.5, 2)", "TypeError"),
    ("vertex-i32-high", "Vertex(2**31, 0)", "OverflowError"),
    ("vertex-i32-low", "Vertex(0, -2**31 - 1)", "OverflowError"),
    ("vertex-str", 'Vertex("1", 0)', "TypeError"),
    ("layerid-u16-high", "LayerId(70000, 0)", "OverflowError"),
    ("layerid-u16-negative", "LayerId(-1)", "OverflowError"),
    ("layerid-datatype-u16", "LayerId(1, 2**16)", "OverflowError"),
    ("layerid-drawing-u64", "LayerId.drawing(2**64)", "OverflowError"),
    ("layerid-none", "LayerId(None)", "TypeError"),
    ("cellid-negative", "CellId(-1)", "OverflowError"),
    ("cellid-u32-high", "CellId(2**32)", "OverflowError"),
    ("cellid-float", "CellId(1.0)", "TypeError"),
    # --- classes without a constructor, enumeration members ---
    *[(f"no-ctor-{n}", f"{n}()", "TypeError") for n in (
        "Orientation", "EndStyle", "FillStyle", "Rectangle", "Path", "Shape", "Gap", "DrcViolation",
        "DrcReport", "DrcResult", "LayerDef", "ViaLayer", "ElectricalParameter", "DrcRule", "RuleList")],
    ("no-ctor-rulelist-iter", "type(iter(rules))()", "TypeError"),
    ("enum-ordering", "Orientation.R0 < Orientation.R90", "TypeError"),
    ("enum-hash", "hash(EndStyle.Butt)", "TypeError"),
    # --- LayerStyle, Technology, RuleList ---
    ("layerstyle-u8-high", 'LayerStyle(256, 0, 0, True, FillStyle.Solid, "x")', "OverflowError"),
    ("layerstyle-u8-negative", 'LayerStyle(0, -1, 0, True, FillStyle.Solid, "x")', "OverflowError"),
    ("layerstyle-bool-int", 'LayerStyle(0, 0, 0, 1, FillStyle.Solid, "x")', "TypeError"),
    ("layerstyle-fill-int", 'LayerStyle(0, 0, 0, True, 0, "x")', "TypeError"),
    ("layerstyle-name-kind", "LayerStyle(0, 0, 0, True, FillStyle.Solid, None)", "TypeError"),
    ("tech-ctor-args", "Technology(1)", "TypeError"),
    ("tech-dbu-negative", "tech.dbu_per_um = -1", "OverflowError"),
    ("tech-dbu-u32-high", "tech.dbu_per_um = 2**32", "OverflowError"),
    ("tech-dbu-float", "tech.dbu_per_um = 1.5", "TypeError"),
    ("tech-dbu-delete", "del tech.dbu_per_um", "AttributeError"),
    ("tech-add-layer-def-style", 'tech.add_layer_def(L, "x", None)', "TypeError"),
    ("tech-add-layer-def-layer", 'tech.add_layer_def("M1", "x", LayerStyle(0, 0, 0, True, FillStyle.Solid, "x"))', "TypeError"),
    ("tech-min-width-kind", "tech.min_width(None)", "TypeError"),
    ("tech-min-spacing-kind", "tech.min_spacing(L, 3)", "TypeError"),
    ("tech-min-enclosure-kind", 'tech.min_enclosure("M1", L)', "TypeError"),
    ("tech-layer-abbrev-kind", "tech.layer_abbrev(1)", "TypeError"),
    ("tech-add-rule-kind", 'tech.add_rule("w")', "TypeError"),
    ("tech-add-rule-duplicate", 'tech.add_rule(DrcRule.min_width("w", L, 1))', "ValueError"),
    ("tech-enable-unknown", 'tech.enable_rule("nope")', "ValueError"),
    ("tech-disable-kind", "tech.disable_rule(3)", "TypeError"),
    ("tech-report-color-int", "tech.report(color=1)", "TypeError"),
    ("rulelist-index-past-end", "rules[100]", "IndexError"),
    ("rulelist-index-below", "rules[-100]", "IndexError"),
    ("rulelist-index-huge", "rules[2**64]", E_IDX_OR_OVF),
    ("rulelist-index-str", 'rules["0"]', "TypeError"),
    ("rulelist-iter-exhausted", "it = iter(rules); [next(it) for _ in range(len(rules) + 1)]", "StopIteration"),
    # --- DrcRule ---
    ("drcrule-name-kind", "DrcRule.min_width(1, L, 100)", "TypeError"),
    ("drcrule-threshold-u64", 'DrcRule.min_width("w", L, 2**64)', "OverflowError"),
    ("drcrule-threshold-float", 'DrcRule.min_spacing_intra("s", L, 1.5)', "TypeError"),
    ("drcrule-other-kind", 'DrcRule.min_spacing_inter("s", L, None, 1)', "TypeError"),
    ("drcrule-enclosure-u64", 'DrcRule.min_enclosure("e", L, L, 2**64)', "OverflowError"),
    # --- Library ---
    ("lib-name-kind", "Library(None)", "TypeError"),
    ("lib-with-tech-kind", 'Library.with_technology("x", None)', "TypeError"),
    ("lib-create-cell-kind", "lib.create_cell(1)", "TypeError"),
    ("lib-add-cell-kind", "lib.add_cell(s)", "TypeError"),
    ("lib-get-id-kind", "lib.get_id_by_name(1)", "TypeError"),
    ("lib-get-cell-kind", "lib.get_cell_by_name(None)", "TypeError"),
    ("lib-set-tech-kind", "lib.set_technology(cell)", "TypeError"),
    ("lib-layer-by-name-kind", "lib.layer_id_by_name(L)", "TypeError"),
    ("lib-copy-from-self", "lib.copy_cell_from(lib, cid)", "RuntimeError"),
    ("lib-copy-unknown-id", 'assert int(Library("o").copy_cell_from(lib, CellId(999)) is not None)', OK),
    ("lib-add-shape-unknown-cell", "lib.add_shape_to_cell(CellId(999), L, s)", OK),
    ("lib-add-shape-kind", 'lib.add_shape_to_cell(cid, L, "x")', "TypeError"),
    ("lib-add-shape-unchecked-kind", "lib.add_shape_to_cell_unchecked(cid, 1, s)", "TypeError"),
    ("lib-add-instance-kind", "lib.add_instance_to_cell(cid, cid, None)", "TypeError"),
    ("lib-add-instance-unknown", "lib.add_instance_to_cell(CellId(999), CellId(998), inst)", OK),
    ("lib-rebuild-unknown-cell", "lib.rebuild_cache_for_cell(CellId(999))", OK),
    ("lib-rebuild-kind", "lib.rebuild_cache_for_cell(0)", "TypeError"),
    # --- Cell ---
    ("cell-name-kind", "Cell(1)", "TypeError"),
    ("cell-tech-kind", 'Cell("a", tech=1)', "TypeError"),
    ("cell-auto-check-int", "cell.auto_check = 1", "TypeError"),
    ("cell-auto-check-delete", "del cell.auto_check", "AttributeError"),
    ("cell-add-shape-check-int", "cell.add_shape(L, s, check=1)", "TypeError"),
    ("cell-add-shape-layer-kind", "cell.add_shape(1, s)", "TypeError"),
    ("cell-add-shape-layer-unknown", 'cell.add_shape("M9", s)', "ValueError"),
    ("cell-add-shape-name-no-tech", 'Cell("x").add_shape("M1", s)', "ValueError"),
    ("cell-add-shape-shape-kind", "cell.add_shape(L, poly)", "TypeError"),
    ("cell-add-shape-missing", "cell.add_shape(L)", "TypeError"),
    ("cell-add-shape-degenerate", "cell.add_shape(L, Shape.polygon([V(0, 0), V(5, 5)]), check=True)", OK),
    ("cell-attach-tech-kind", "cell.attach_tech(None)", "TypeError"),
    ("cell-min-width-no-tech", 'Cell("x").min_width(L)', "ValueError"),
    ("cell-min-spacing-no-tech", 'Cell("x").min_spacing(L, L)', "ValueError"),
    ("cell-min-enclosure-no-tech", 'Cell("x").min_enclosure(L, L)', "ValueError"),
    ("cell-min-width-kind", "cell.min_width(1)", "TypeError"),
    ("cell-ensure-layer-kind", 'cell.ensure_layer("M1")', "TypeError"),
    ("cell-get-shapes-kind", "cell.get_shapes_on_layer(None)", "TypeError"),
    ("cell-add-instance-lib-kind", "cell.add_instance(inst, 1)", "TypeError"),
    ("cell-add-instance-kind", "cell.add_instance(s, lib)", "TypeError"),
    ("place-rel-anchor-kind", 'cell.place_relative(1, L, L, (10, 10), "left", gap=5)', "TypeError"),
    ("place-rel-side", 'cell.place_relative(s, L, L, (10, 10), "up", gap=5)', "ValueError"),
    ("place-rel-align", 'cell.place_relative(s, L, L, (10, 10), "left", align="middle", gap=5)', "ValueError"),
    ("place-rel-size-i32", 'cell.place_relative(s, L, L, (2**31, 10), "left", gap=5)', "OverflowError"),
    ("place-rel-size-kind", 'cell.place_relative(s, L, L, 10, "left", gap=5)', "TypeError"),
    ("place-rel-gap-float", 'cell.place_relative(s, L, L, (10, 10), "left", gap=1.5)', "TypeError"),
    # An int gap out of range fits neither kind of the union; either error is fine, wrapping is not.
    ("place-rel-gap-i32", 'cell.place_relative(s, L, L, (10, 10), "left", gap=2**31)', "TypeError|OverflowError"),
    ("place-rel-gap-none-no-tech", 'Cell("x").place_relative(s, L, L, (10, 10), "left")', "ValueError"),
    ("place-rel-instance-no-lib", 'cell.place_relative(inst, L, L, (10, 10), "left", gap=5)', "ValueError"),
    ("place-rel-zero-size", 'Cell("x").place_relative(s, L, L, (0, 0), "left", gap=5)', OK),
    # Results beyond the 32-bit coordinates, and gaps that carry the new
    # object past the anchor's far side, are errors (never clamped or wrapped).
    ("place-rel-size-negative", 'cell.place_relative(s, L, L, (-10, 10), "left", gap=5)', "ValueError"),
    ("place-rel-beyond-range", 'e = Shape.rect(IMAX - 100, 0, IMAX, 100); cell.add_shape(L, e, check=False); '
                               'cell.place_relative(e, L, L, (100, 100), "right", gap=0)', "OverflowError"),
    ("place-rel-gap-huge", 'cell.place_relative(s, L, L, (10, 10), "left", gap=IMAX)', "OverflowError"),
    ("place-rel-gap-past-anchor", 'cell.place_relative(s, L, L, (10, 10), "right", gap=IMIN)', "ValueError"),
    ("place-rel-drc-gap-past-anchor", 'cell.place_relative(s, L, L, (10, 10), "top", gap=Gap.from_drc(-1001))', "ValueError"),
    ("place-inst-anchor-wraps", 'cell.place_instance_relative(Instance("a", cid, IMAX, IMAX, Orientation.R90), cid, "n", '
                                '"right", gap=0, lib=lib)', "OverflowError"),
    ("place-inst-beyond-range", 'tl = Library.with_technology("t", tech); k = tl.add_cell(cell); tl.rebuild_cache_for_cell(k); '
                                'Cell("p").place_instance_relative(Instance("a", k, IMAX - 2200, 0, Orientation.R0), k, '
                                '"n", "right", lib=tl)', "OverflowError"),
    ("place-inst-no-lib", 'cell.place_instance_relative(s, cid, "i", "left", gap=5)', "ValueError"),
    ("place-inst-child-kind", 'cell.place_instance_relative(s, 0, "i", "left", gap=5, lib=lib)', "TypeError"),
    ("place-inst-lib-kind", 'cell.place_instance_relative(s, cid, "i", "left", gap=5, lib=1)', "TypeError"),
    ("enclosure-negative", "cell.add_shape_with_enclosure(L, s, L, -1)", "OverflowError"),
    ("enclosure-u32-high", "cell.add_shape_with_enclosure(L, s, L, 2**32)", "OverflowError"),
    ("enclosure-shape-kind", "cell.add_shape_with_enclosure(L, None, L, 1)", "TypeError"),
    ("enclosure-beyond-range", "cell.add_shape_with_enclosure(L, Shape.rect(0, 0, IMAX, 10), L, 1)", "OverflowError"),
    # --- Polygon, Shape ---
    ("polygon-str", 'Polygon("abc")', "TypeError"),
    ("polygon-elem-kind", "Polygon([(0, 0), (1, 1), (0, 1)])", "TypeError"),
    ("polygon-empty", "assert Polygon([]).vertices == []", OK),
    ("polygon-1-vertex", "Polygon([V(0, 0)])", OK),
    ("polygon-rect-i32", "Polygon.rect(2**31, 1)", "OverflowError"),
    ("polygon-rect-zero", "Polygon.rect(0, 0)", OK),
    ("shape-rectangle-kind", "Shape.rectangle(None, V(1, 1))", "TypeError"),
    ("shape-rect-i32-high", "Shape.rect(0, 0, 2**31, 0)", "OverflowError"),
    ("shape-rect-i32-low", "Shape.rect(-2**31 - 1, 0, 0, 0)", "OverflowError"),
    ("shape-rect-float", "Shape.rect(0.0, 0, 1, 1)", "TypeError"),
    ("shape-polygon-str", 'Shape.polygon("abc")', "TypeError"),
    ("shape-polygon-empty", "Shape.polygon([])", OK),
    ("shape-polygon-1-vertex", "Shape.polygon([V(0, 0)]).offset(5)", OK),
    ("shape-polygon-2-vertex", "Shape.polygon([V(0, 0), V(5, 5)]).offset(5)", OK),
    ("shape-polygon-empty-offset", "Shape.polygon([]).offset(5)", OK),
    ("shape-path-zero-width", "Shape.path([V(0, 0), V(10, 0)], 0, EndStyle.Butt).offset(1)", OK),
    ("shape-path-empty", "Shape.path([], 10, EndStyle.Round)", OK),
    ("shape-path-width-u64", "Shape.path([V(0, 0), V(10, 0)], 2**64, EndStyle.Butt)", "OverflowError"),
    ("shape-path-width-negative", "Shape.path([V(0, 0), V(10, 0)], -10, EndStyle.Butt)", "ValueError"),
    ("shape-path-endstyle-int", "Shape.path([V(0, 0), V(10, 0)], 1, 0)", "TypeError"),
    ("shape-offset-i32", "s.offset(2**31)", "OverflowError"),
    ("shape-offset-float", "s.offset(1.5)", "TypeError"),
    ("shape-offset-extreme-rect", "Shape.rect(IMIN, IMIN, IMAX, IMAX).offset(IMAX)", OK),
    ("shape-offset-extreme-polygon", "Shape.polygon(big).offset(IMAX)", OK),
    ("shape-offset-collapse", "assert s.offset(-2**31) == []", OK),
    # --- Instance, Gap, Design, SourceContext ---
    ("instance-x-i32", 'Instance("i", cid, 2**31, 0, Orientation.R0)', "OverflowError"),
    ("instance-orientation-int", 'Instance("i", cid, 0, 0, 0)', "TypeError"),
    ("instance-cellid-int", 'Instance("i", 0, 0, 0, Orientation.R0)', "TypeError"),
    ("gap-aabb-u64", "Gap.from_aabb(2**64)", "OverflowError"),
    ("gap-drc-kind", 'Gap.from_drc("1")', "TypeError"),
    ("design-tech-kind", "Design(None, lib)", "TypeError"),
    ("design-lib-kind", "Design(tech, cell)", "TypeError"),
    ("srcctx-line-u64", 'SourceContext("f", 2**64, 0, "")', "OverflowError"),
    ("srcctx-column-negative", 'SourceContext("f", 1, -1, "")', "OverflowError"),
    ("srcctx-filename-kind", 'SourceContext(1, 1, 0, "")', "TypeError"),
    # --- DRC results ---
    ("report-index-past-end", "rep[len(rep)]", "IndexError"),
    ("report-index-kind", 'rep["0"]', "TypeError"),
    ("report-render-int", "rep.render(1)", "TypeError"),
    ("report-summary-int", "rep.summary(color=0)", "TypeError"),
    ("result-index-past-end", "res[len(res)]", "IndexError"),
    ("result-index-below", "res[-len(res) - 1]", "IndexError"),
    ("result-index-huge", "res[2**64]", E_IDX_OR_OVF),
    ("result-index-i64-min", "res[-2**63]", "IndexError"),
    ("result-render-int", "res.render(1)", "TypeError"),
    ("violation-render-int", "viol.render(1)", "TypeError"),
    # --- LegalizeConfig ---
    ("legcfg-step-zero", "LegalizeConfig(0, 1)", "ValueError"),
    ("legcfg-step-not-pow2", "LegalizeConfig(3, 2)", "ValueError"),
    ("legcfg-min-width-zero", "LegalizeConfig(1, 1, min_width=0)", "ValueError"),
    ("legcfg-outward-int", "LegalizeConfig(1, 1, outward=1)", "TypeError"),
    ("legcfg-grid-zero", "LegalizeConfig(1, 0)", "ValueError"),
    ("legcfg-explode-zero", "cfg.with_min_explode_size(0)", "ValueError"),
    ("legcfg-explode-negative", "cfg.with_min_explode_size(-1)", "OverflowError"),
    ("legcfg-step-u64", "LegalizeConfig(2**64, 1)", "OverflowError"),
    ("legcfg-with-step", "LegalizeConfig(2, 2).with_step_size(3)", "ValueError"),
    ("legcfg-with-explode-kind", "cfg.with_min_explode_size(1.5)", "TypeError"),
    ("legcfg-from-tech-layer-kind", "LegalizeConfig.from_technology(tech, 1)", "TypeError"),
]

# Rows that show a fault still open in the binding: id -> what is wrong.
KNOWN_FAULTS: dict[str, str] = {}

MARK = "@@row "  # the engine may print warnings of its own on stdout
CHILD = textwrap.dedent("""
    import json, sys
    MARK = "@@row "
    setup, rows, start = json.loads(sys.stdin.read())
    for i in range(start, len(rows)):
        ns = {}
        exec(setup, ns)
        try:
            exec(compile(rows[i], "<row>", "exec"), ns)
            out = {"i": i, "outcome": "OK"}
        except BaseException as e:
            out = {"i": i, "outcome": [c.__name__ for c in type(e).__mro__], "msg": str(e)[:300]}
        print(MARK + json.dumps(out), flush=True)
""")


CHILD_TIMEOUT_S = 60


def _run_table():
    """Runs every row; a child that dies or hangs marks its current row and a new child goes on."""
    stmts = [r[1] for r in ROWS]
    results, start = {}, 0
    while start < len(ROWS):
        try:
            proc = subprocess.run([sys.executable, "-c", CHILD], input=json.dumps([SETUP, stmts, start]),
                                  capture_output=True, text=True, timeout=CHILD_TIMEOUT_S)
            stdout, failure = proc.stdout, f"interpreter died (rc={proc.returncode}): {proc.stderr[-500:]}"
        except subprocess.TimeoutExpired as e:
            out = e.stdout or b""
            stdout = out.decode() if isinstance(out, bytes) else out
            failure = f"no answer within {CHILD_TIMEOUT_S} s"
        for line in stdout.splitlines():
            if not line.startswith(MARK):
                continue
            row = json.loads(line[len(MARK):])
            results[row["i"]] = row
        done = max((i for i in results if i >= start), default=start - 1)
        if done == len(ROWS) - 1:
            break
        results[done + 1] = {"outcome": failure}
        start = done + 2
    return results


@pytest.fixture(scope="module")
def table():
    return _run_table()


def _params():
    for i, (rid, stmt, expected) in enumerate(ROWS):
        marks = []
        if rid in KNOWN_FAULTS:
            marks.append(pytest.mark.xfail(strict=True, reason=KNOWN_FAULTS[rid]))
        yield pytest.param(i, stmt, expected, id=rid, marks=marks)


@pytest.mark.parametrize("index,stmt,expected", list(_params()))
def test_bad_input_row(table, index, stmt, expected):
    got = table[index]["outcome"]
    if expected == OK:
        assert got == OK, f"{stmt}: raised {got} {table[index].get('msg', '')}"
    else:
        assert isinstance(got, list), f"{stmt}: expected {expected}, got {got}"
        assert any(name in got for name in expected.split("|")), \
            f"{stmt}: expected {expected}, got {got[0]}: {table[index].get('msg', '')}"


def test_table_covers_every_public_name():
    """Every function (but the viewer) and every class of the module is named in some row."""
    from qel_zun import _core

    text = " ".join(r[1] for r in ROWS)
    names = [n for n in dir(_core) if not n.startswith("_") and n not in ("I32_MAX", "launch_viewer")]
    missing = [n for n in names if n not in text]
    assert missing == []
