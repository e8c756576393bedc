"""Relative placement, legal-placement queries and the library's checked insertion, as a script sees them."""
import pytest

from qel_zun import (I32_MAX, Cell, CellId, DrcRule, EndStyle, Gap, Instance, LayerId, Library, Orientation, Polygon, Shape,
                     Technology, Vertex, is_legal_placement, max_legal_translation, rebuild_interaction_cache, run_drc)

M1, M2, V1 = LayerId(1), LayerId(2), LayerId(3)


def tech(*rules):
    t = Technology()
    for r in rules:
        t.add_rule(r)
    return t


def box(shape):
    r = shape.get_rectangle()
    return (r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y)


def spaced_cell():
    """M1 must keep 20 from M2's (100,0)-(200,100); the cache is built."""
    t = tech(DrcRule.min_spacing_inter("S", M1, M2, 20))
    c = Cell("c", t)
    c.ensure_layer(M1)
    c.add_shape(M2, Shape.rect(100, 0, 200, 100), check=False)
    rebuild_interaction_cache(c, t)
    return c


IMIN = -I32_MAX - 1
EDGE = Shape.rect(I32_MAX - 100, 0, I32_MAX, 100)  # an anchor that ends at the largest coordinate


def edge_cell():
    c = Cell("edge")
    c.add_shape(M1, EDGE)
    c.add_shape(M1, Shape.rect(0, 0, 100, 100))
    return c


def padded_child_library():
    """A library whose cell "k" (0..100 square on M1) has a keep-out padded by 10."""
    t = tech(DrcRule.min_spacing_intra("S", M1, 10))
    lib = Library.with_technology("L", t)
    k = Cell("k", t)
    k.add_shape(M1, Shape.rect(0, 0, 100, 100))
    cid = lib.add_cell(k)
    lib.rebuild_cache_for_cell(cid)
    return lib, cid


class TestRangeErrors:
    """Requests whose result would leave the 32-bit coordinates, and values outside an argument's meaning, raise
    before anything is added (instead of a clamped or wrapped result)."""

    @pytest.mark.parametrize("call, exc, message", [
        (lambda c: c.place_relative(EDGE, M1, M1, (100, 100), "right", gap=0), OverflowError,
         r"^the placed box would span x = 2147483647\.\.2147483747, outside the 32-bit coordinates "
         r"\(-2147483648\.\.2147483647\)$"),
        (lambda c: c.place_relative(Shape.rect(0, 0, 100, 100), M1, M1, (10, 10), "left", gap=I32_MAX),
         OverflowError, "^the placed box would span x = "),
        (lambda c: c.place_relative(Shape.rect(0, 0, 100, 100), M1, M1, (10, 10), "right", gap=IMIN), ValueError,
         "^argument 'gap': -2147483648 DBU would carry the new object past the far side of the anchor, which is "
         "100 DBU across$"),
        (lambda c: c.place_relative(Shape.rect(0, 0, 100, 100), M1, M1, (-100, 100), "right", gap=0), ValueError,
         r"^argument 'size': width and height must not be negative, got \(-100, 100\)$"),
        (lambda c: c.add_shape_with_enclosure(M1, Shape.rect(0, 0, I32_MAX, 10), M2, 1), OverflowError,
         "^argument 'enclosure': the outer rectangle would span x = -1..2147483648, outside"),
    ])
    def test_shape_requests(self, call, exc, message):
        c = edge_cell()
        with pytest.raises(exc, match=message):
            call(c)
        assert [box(s) for s in c.get_shapes_on_layer(M1)] == [box(EDGE), (0, 0, 100, 100)]
        assert M2 not in c.get_layers()

    @pytest.mark.parametrize("at, orientation, span", [
        ((I32_MAX, I32_MAX), Orientation.R90, "the anchor Instance's box would span x = 2147483537..2147483657"),
        ((I32_MAX - 200, 0), Orientation.R0, "the placed box would span x = 2147483557..2147483677"),
    ])
    def test_instance_requests(self, at, orientation, span):
        lib, cid = padded_child_library()
        row = Cell("row")
        with pytest.raises(OverflowError, match="^" + span.replace(".", r"\.")):
            row.place_instance_relative(Instance("a", cid, *at, orientation), cid, "n", "right", lib=lib)
        assert row.get_layers() == []

    @pytest.mark.parametrize("dx, dy, message", [
        (float("nan"), 0.0, "^argument 'dx': a direction must be finite, got nan$"),
        (float("inf"), 0.0, "^argument 'dx': a direction must be finite, got inf$"),
        (0.0, float("-inf"), "^argument 'dy': a direction must be finite, got -inf$"),
    ])
    def test_travel_direction(self, dx, dy, message):
        with pytest.raises(ValueError, match=message):
            max_legal_translation(Polygon.rect(10, 10), Vertex(0, 0), dx, dy, spaced_cell(), M1)

    def test_negative_path_width(self):
        with pytest.raises(ValueError, match="^argument 'width': a path width must not be negative, got -10$"):
            Shape.path([Vertex(0, 0), Vertex(100, 0)], -10, EndStyle.Butt)


class TestGap:
    def test_factories_and_repr(self):
        assert repr(Gap.from_drc(5)) == "Gap.from_drc(5)"
        assert repr(Gap.from_aabb(-3)) == "Gap.from_aabb(-3)"
        with pytest.raises(TypeError, match="^No constructor defined for Gap$"):
            Gap()


class TestPlaceRelative:
    def test_sides_alignment_and_gap(self):
        c = Cell("c")
        anchor = Shape.rect(0, 0, 100, 50)
        c.add_shape(M1, anchor)
        cases = [("right", "center", (105, 20, 125, 30)), ("LEFT", "start", (-25, 0, -5, 10)),
                 ("Top", "end", (80, 55, 100, 65)), ("bottom", "centre", (40, -15, 60, -5))]
        for side, align, want in cases:
            placed = c.place_relative(anchor, M1, M2, (20, 10), side, align, gap=5)
            assert box(placed) == want
        assert len(c.get_shapes_on_layer(M2)) == 4

    @pytest.mark.parametrize("side, align, message", [
        ("middle", "center", "invalid side 'middle': expected one of left, right, top, bottom"),
        ("LEFT", "Sideways", "invalid align 'sideways': expected one of center, start, end"),
    ])
    def test_bad_words(self, side, align, message):
        with pytest.raises(ValueError, match=f"^{message}$"):
            Cell("c").place_relative(Shape.rect(0, 0, 1, 1), M1, M1, (1, 1), side, align, gap=0)

    def test_gap_none_needs_a_technology_and_a_rule(self):
        with pytest.raises(ValueError, match="^gap=None requires a Technology attached to the cell; pass an explicit "
                                             "gap or attach a tech$"):
            Cell("c").place_relative(Shape.rect(0, 0, 1, 1), M1, M2, (1, 1), "right")
        c = Cell("c", tech(DrcRule.min_spacing_inter("S", M2, M1, 7)))
        with pytest.raises(ValueError, match=r"^no MinSpacing rule found for layers LayerId \{ layer: 1, datatype: 0 "
                                             r"\} / LayerId \{ layer: 5, datatype: 0 \}; pass an explicit gap$"):
            c.place_relative(Shape.rect(0, 0, 1, 1), M1, LayerId(5), (1, 1), "right")
        assert box(c.place_relative(Shape.rect(0, 0, 10, 10), M1, M2, (5, 5), "right", "start")) == (17, 0, 22, 5)

    def test_drc_gap_slides_and_illegal_positions_raise(self):
        c = spaced_cell()
        # 100 from a wide anchor box, slid back until 100 short of the keep-out at 220.
        placed = c.place_relative(Shape.rect(0, 0, 300, 100), M1, M1, (10, 10), "right", "start",
                                  gap=Gap.from_drc(100))
        assert box(placed) == (320, 0, 330, 10)
        before = len(c.get_shapes_on_layer(M1))
        with pytest.raises(ValueError, match="^placement is illegal — the footprint overlaps a forbidden region; "
                                             "check that the gap satisfies the DRC spacing rules for these layers$"):
            c.place_relative(Shape.rect(100, 0, 200, 100), M2, M1, (10, 10), "left", gap=5)
        assert len(c.get_shapes_on_layer(M1)) == before

    def test_anchor_kinds(self):
        lib = Library("L")
        cid = lib.create_cell("child")
        c = Cell("c")
        with pytest.raises(TypeError, match="^anchor must be a Shape, Cell, or Instance$"):
            c.place_relative(42, M1, M1, (1, 1), "right", gap=0)
        inst = Instance("i", cid, 0, 0, Orientation.R0)
        with pytest.raises(ValueError, match="^anchoring to an Instance requires lib= so its master cell can be "
                                             "resolved$"):
            c.place_relative(inst, M1, M1, (1, 1), "right", gap=0)
        with pytest.raises(ValueError, match="^anchor Instance refers to a cell not found in the library$"):
            c.place_relative(Instance("i", CellId(9), 0, 0, Orientation.R0), M1, M1, (1, 1), "right", gap=0, lib=lib)

        class Wrapper:
            _inner = lib
        c.place_relative(inst, M1, M1, (1, 1), "right", gap=0, lib=Wrapper())  # empty master: its box is empty
        # The receiver as anchor is read in place. Its keep-out is empty, so
        # its box is the empty box: aligned to its start the new shape would
        # leave the coordinates, centred it stays inside them.
        c.place_relative(c, M1, M1, (2, 2), "top", "center", gap=1)
        with pytest.raises(OverflowError, match="outside the 32-bit coordinates"):
            c.place_relative(c, M1, M1, (2, 2), "top", "start", gap=1)


class TestPlaceInstanceRelative:
    def test_lib_is_required_before_the_anchor_is_examined(self):
        with pytest.raises(ValueError, match="^place_instance_relative requires a lib= argument$"):
            Cell("c").place_instance_relative(42, CellId(0), "i", "right")

    def test_empty_child_gives_none(self):
        lib = Library("L")
        cid = lib.create_cell("empty")
        c = Cell("c")
        assert c.place_instance_relative(Shape.rect(0, 0, 1, 1), cid, "i", "right", lib=lib) is None
        assert c.place_instance_relative(Shape.rect(0, 0, 1, 1), CellId(77), "i", "right", lib=lib) is None

    def test_row_of_cells_passes_drc_when_flattened(self):
        t = tech(DrcRule.min_spacing_intra("M1.S", M1, 15), DrcRule.min_spacing_inter("M1M2.S", M1, M2, 10))
        lib = Library.with_technology("L", t)
        unit = lib.create_cell("unit")
        assert lib.add_shape_to_cell(unit, M1, Shape.rect(0, 0, 10, 30))
        assert lib.add_shape_to_cell(unit, M2, Shape.rect(0, 40, 30, 50))
        lib.rebuild_cache_for_cell(unit)

        row = Cell("row", t)
        placed = [row.place_instance_relative(Shape.rect(-100, 0, -50, 50), unit, "u0", "right", "start",
                                              gap=Gap.from_aabb(0), lib=lib)]
        for i in range(1, 5):
            placed.append(row.place_instance_relative(placed[-1], unit, f"u{i}", "right", lib=lib))
        assert all(p is not None for p in placed)
        xs = [p.x for p in placed]
        # M2 (30 wide, no M2-M2 rule) abuts; M1 stays 20 apart (>= 15), M1 to M2 exactly 10.
        assert [b - a for a, b in zip(xs, xs[1:])] == [30] * 4

        flat = Cell("flat", t)
        master = lib.get_cell_by_name("unit")
        for p in placed:
            for layer in (M1, M2):
                for s in master.get_shapes_on_layer(layer):
                    r = s.get_rectangle()
                    flat.add_shape(layer, Shape.rect(r.lower_left.x + p.x, r.lower_left.y + p.y,
                                                     r.upper_right.x + p.x, r.upper_right.y + p.y), check=False)
        result = run_drc(flat, t)
        assert result.passed, result.render(color=False)
        # A shape 14 from the last M1 does not pass.
        flat.add_shape(M1, Shape.rect(xs[-1] + 24, 0, xs[-1] + 34, 30), check=False)
        assert not run_drc(flat, t).passed


class TestEnclosure:
    def test_adds_inner_and_surrounding_outer(self):
        c = Cell("c")
        c.add_shape_with_enclosure(V1, Shape.rect(10, 20, 30, 40), M1, 5)
        assert [box(s) for s in c.get_shapes_on_layer(V1)] == [(10, 20, 30, 40)]
        (outer,) = c.get_shapes_on_layer(M1)
        assert [(v.x, v.y) for v in outer.get_polygon().vertices] == [(5, 15), (35, 15), (35, 45), (5, 45)]


    def test_checked_path_stops_after_a_failed_inner_insertion(self):
        import warnings
        c = Cell("c", tech(DrcRule.min_enclosure("E", M1, V1, 5)))
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with pytest.raises(UserWarning):  # the via is checked before its metal exists
                c.add_shape_with_enclosure(V1, Shape.rect(0, 0, 10, 10), M1, 5)
        assert len(c.get_shapes_on_layer(V1)) == 1
        assert c.get_shapes_on_layer(M1) == []


class TestQueries:
    def test_legality_and_travel(self):
        c = spaced_cell()
        sq = Polygon.rect(10, 10)
        assert is_legal_placement(sq, Vertex(70, 0), c, M1)
        assert not is_legal_placement(sq, Vertex(75, 0), c, M1)
        assert is_legal_placement(sq, Vertex(75, 0), c, M2)  # no cache on M2
        assert max_legal_translation(sq, Vertex(40, 0), 1.0, 0.0, c, M1) == 30
        assert max_legal_translation(sq, Vertex(40, 0), 0.0, 0.0, c, M1) == 30  # |dx| >= |dy|: +x
        assert max_legal_translation(sq, Vertex(40, 0), -1.0, 0.0, c, M1) == I32_MAX  # nothing to the left
        assert max_legal_translation(sq, Vertex(150, 130), 0.0, -2.0, c, M1) == 10
        assert max_legal_translation(sq, Vertex(75, 0), 1.0, 0.0, c, M1) == 0  # starts inside
        assert max_legal_translation(sq, Vertex(70, 0), 1.0, 0.0, c, M1) == 0  # touches
        assert max_legal_translation(sq, Vertex(0, 0), 1.0, 0.0, Cell("x"), M1) == I32_MAX

    def test_rebuild_is_lazy(self):
        t = tech(DrcRule.min_spacing_inter("S", M1, M2, 20))
        c = Cell("c", t)
        c.add_shape(M2, Shape.rect(0, 0, 10, 10), check=False)
        c.ensure_layer(M1)
        rebuild_interaction_cache(c, t)
        assert not is_legal_placement(Polygon.rect(5, 5), Vertex(25, 0), c, M1)
        t.disable_rule("S")
        rebuild_interaction_cache(c, t)
        assert is_legal_placement(Polygon.rect(5, 5), Vertex(25, 0), c, M1)


class TestLibraryCheckedInsertion:
    def test_rejection_acceptance_and_missing_cells(self, capfd):
        lib = Library.with_technology("L", tech(DrcRule.min_spacing_inter("S", M1, M2, 20)))
        cid = lib.create_cell("top")
        assert lib.add_shape_to_cell_unchecked(cid, M2, Shape.rect(0, 0, 100, 100))
        assert lib.add_shape_to_cell_unchecked(cid, M1, Shape.rect(500, 0, 510, 10))
        lib.rebuild_cache_for_cell(cid)
        capfd.readouterr()
        assert lib.add_shape_to_cell(cid, M1, Shape.rect(110, 0, 150, 50)) is False
        err = capfd.readouterr().err
        assert "drc::shape_rejected" in err
        assert "shape rejected on layer LayerId { layer: 1, datatype: 0 } in cell 'top': violates DRC constraints" in err
        assert lib.add_shape_to_cell(cid, M1, Shape.path([Vertex(110, -10), Vertex(110, 200)], 4, EndStyle.Butt)) is False
        assert lib.add_shape_to_cell(cid, M1, Shape.rect(120, 0, 150, 50)) is True
        assert len(lib.get_cell_by_name("top").get_shapes_on_layer(M1)) == 2

        assert lib.add_shape_to_cell(CellId(99), M1, Shape.rect(0, 0, 1, 1)) is False
        assert lib.add_shape_to_cell_unchecked(CellId(99), M1, Shape.rect(0, 0, 1, 1)) is False
        err = capfd.readouterr().err
        assert "drc::layer_not_found" in err
        assert "add_shape_to_cell_unchecked: cell Id(99) not found\n" in err

    def test_instances_refuse_cycles(self):
        lib = Library("L")
        a, b = lib.create_cell("a"), lib.create_cell("b")
        assert lib.add_instance_to_cell(a, b, Instance("b0", b, 0, 0, Orientation.R0))
        assert not lib.add_instance_to_cell(b, a, Instance("a0", a, 0, 0, Orientation.R0))
        assert not lib.add_instance_to_cell(a, a, Instance("a1", a, 0, 0, Orientation.R0))
        assert not lib.add_instance_to_cell(a, CellId(50), Instance("x", CellId(50), 0, 0, Orientation.R0))
        lib.rebuild_cache_for_cell(a)  # no technology: nothing happens
        lib.rebuild_cache_for_cell(CellId(50))


class TestEnclosureCache:
    def test_inside_the_outer_metal_is_legal(self):
        """The enclosure complement is a ring around the shrunk metal, not a filled box;
        metal drawn as abutting rectangles counts as one piece."""
        t = tech(DrcRule.min_enclosure("E", M1, V1, 10))
        lib = Library.with_technology("L", t)
        cid = lib.create_cell("c")
        assert lib.add_shape_to_cell(cid, M1, Shape.rect(0, 0, 100, 100))
        assert lib.add_shape_to_cell(cid, M1, Shape.rect(100, 0, 200, 100))
        lib.rebuild_cache_for_cell(cid)
        assert lib.add_shape_to_cell(cid, V1, Shape.rect(90, 40, 110, 60))       # across the seam
        assert not lib.add_shape_to_cell(cid, V1, Shape.rect(185, 40, 195, 60))  # 5 from the edge
        assert lib.add_shape_to_cell(cid, V1, Shape.rect(500, 0, 510, 10))       # beyond the metal: no rule there


class TestRequiredRegionsBindOverlappingFootprints:
    """A via's required enclosure binds the metal that overlaps it, not every metal of the cell."""

    def test_metal_via_pairs_side_by_side_are_all_accepted(self, capfd):
        lib = Library.with_technology("L", tech(DrcRule.min_enclosure("M1.EN.V1", M1, V1, 10)))
        cid = lib.create_cell("pairs")
        accepted = []
        for i in range(500):
            x = 100 * i
            accepted.append(lib.add_shape_to_cell(cid, M1, Shape.rect(x, 0, x + 40, 40)))
            accepted.append(lib.add_shape_to_cell(cid, V1, Shape.rect(x + 10, 10, x + 30, 30)))
        assert accepted.count(True) == 1000
        assert capfd.readouterr().err == ""
        assert run_drc(lib.get_cell_by_name("pairs"), tech(DrcRule.min_enclosure("M1.EN.V1", M1, V1, 10))).passed

    @pytest.mark.parametrize("metal, legal", [
        ((-10, -10, 30, 30), True),     # covers the via grown by 10
        ((0, 0, 30, 30), False),        # overlaps the required region without covering it
        ((40, -10, 80, 30), True),      # touches it only
        ((200, 0, 240, 40), True),      # elsewhere on the layer
    ])
    def test_footprints_against_one_required_region(self, metal, legal):
        t = tech(DrcRule.min_enclosure("EN", M1, V1, 10))
        c = Cell("c", t)
        c.ensure_layer(M1)
        c.add_shape(V1, Shape.rect(0, 0, 20, 20), check=False)
        rebuild_interaction_cache(c, t)
        x0, y0, x1, y1 = metal
        footprint = Polygon([Vertex(x0, y0), Vertex(x1, y0), Vertex(x1, y1), Vertex(x0, y1)])
        assert is_legal_placement(footprint, Vertex(0, 0), c, M1) is legal
