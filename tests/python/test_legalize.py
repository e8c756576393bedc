"""The legalizer from Python: LegalizeConfig, legalize_polygon, legalize_cell_layer."""
import math

import pytest

from qel_zun import (Cell, CellId, DrcRule, Instance, LayerId, LegalizeConfig, Library, Orientation, Shape,
                     Technology, Vertex, legalize_cell_layer, legalize_polygon)


def verts(points):
    return [Vertex(x, y) for x, y in points]


def coords(polygon):
    return [(v.x, v.y) for v in polygon]


def area(points):
    return abs(sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))) / 2


def circle(n, r, cx=0, cy=0):
    return [(round(cx + r * math.cos(2 * math.pi * k / n)), round(cy + r * math.sin(2 * math.pi * k / n)))
            for k in range(n)]


class TestLegalizeConfig:
    def test_valid_and_getters(self):
        c = LegalizeConfig(8, 2)
        assert (c.step_size, c.effective_step_size, c.grid_size, c.min_width, c.outward) == (8, 8, 2, None, False)
        c = LegalizeConfig(step_size=16, grid_size=4, min_width=40, outward=True)
        assert (c.step_size, c.grid_size, c.min_width, c.outward) == (16, 4, 40, True)

    @pytest.mark.parametrize("args, message", [
        ((6, 2), "step_size must be grid_size * 2^n (grid_size=2), got 6 \u2014 nearest valid value is 4"),
        ((1, 2), "step_size must be grid_size * 2^n (grid_size=2), got 1 \u2014 nearest valid value is 2"),
        ((8, 0), "step_size must be grid_size * 2^n (grid_size=0), got 8 \u2014 nearest valid value is 0"),
        ((8, 2, 0), "min_width must be greater than zero"),
    ])
    def test_invalid(self, args, message):
        with pytest.raises(ValueError) as e:
            LegalizeConfig(*args)
        assert str(e.value) == message

    def test_argument_kinds(self):
        with pytest.raises(OverflowError):
            LegalizeConfig(-1, 1)
        with pytest.raises(TypeError):
            LegalizeConfig(8, 2, outward=1)
        with pytest.raises(TypeError):
            LegalizeConfig(8.0, 2)

    def test_with_methods_copy(self):
        c = LegalizeConfig(8, 2, min_width=20, outward=True)
        d = c.with_step_size(32)
        assert (d.step_size, d.grid_size, d.min_width, d.outward) == (32, 2, 20, True)
        assert c.step_size == 8  # immutable
        with pytest.raises(ValueError, match=r"^step_size must be grid_size \* 2\^n \(grid_size=2\), got 12"):
            c.with_step_size(12)
        e = LegalizeConfig(32, 4).with_min_explode_size(8)
        assert e.step_size == 32
        with pytest.raises(ValueError) as err:
            LegalizeConfig(32, 4).with_min_explode_size(12)
        assert str(err.value) == ("min_explode_size must be grid_size * 2^n (grid_size=4), got 12 \u2014 nearest "
                                  "valid value is 8")

    def test_from_technology(self, capfd):
        t = Technology()
        t.add_rule(DrcRule.min_width("m1.w", LayerId(1), 100))
        c = LegalizeConfig.from_technology(t, LayerId(1))
        assert (c.step_size, c.grid_size, c.min_width) == (64, 1, 100)
        assert capfd.readouterr().err == (
            "[legalize] warning: step_size=100 is not grid_size*2^n (grid_size=1), snapped to 64. Quadtree "
            "subdivision requires sizes of the form grid_size*2^n so that repeated halving stays grid-aligned.\n")
        c = LegalizeConfig.from_technology(t, LayerId(2))
        assert (c.step_size, c.min_width) == (1, None)
        assert capfd.readouterr().err == ""
        assert LegalizeConfig.from_technology.__doc__ == (
            "Create a LegalizeConfig from a Technology and LayerId.\n\n"
            "Automatically extracts grid_size and min_width from the technology rules.\n"
            "Use with_step_size() / with_min_explode_size() to override specific settings.")


class TestLegalizePolygon:
    def test_degenerate_input_is_none(self):
        assert legalize_polygon(verts([(0, 0), (10, 0)]), LegalizeConfig(4, 1)) is None
        assert legalize_polygon([], LegalizeConfig(4, 1)) is None
        # Smaller than one step: nothing fits inside.
        assert legalize_polygon(verts([(0, 0), (3, 0), (3, 3), (0, 3)]), LegalizeConfig(4, 1)) is None

    def test_square_inward_and_outward(self):
        sq = verts([(0, 0), (10, 0), (10, 10), (0, 10)])
        inward = legalize_polygon(sq, LegalizeConfig(4, 1))
        assert len(inward) == 1 and area(coords(inward[0])) == 64
        assert {(v.x, v.y) for v in inward[0]} == {(0, 0), (8, 0), (8, 8), (0, 8)}
        outward = legalize_polygon(sq, LegalizeConfig(4, 1, outward=True))
        assert len(outward) == 1
        # 8x8 + four 4x4 squares + the corner half-square.
        assert area(coords(outward[0])) == 64 + 4 * 16 + 8

    def test_circle_grid_and_containment(self):
        outline = circle(64, 300, 17, -5)
        for outward in (False, True):
            result = legalize_polygon(verts(outline), LegalizeConfig(16, 4, outward=outward))
            assert result
            total = sum(area(coords(p)) for p in result)
            if outward:
                assert total > area(outline)
                assert all(v.x % 4 == 0 and v.y % 4 == 0 for p in result for v in p)
            else:
                assert 0.8 * area(outline) < total < area(outline)

    def test_min_width_removes_a_narrow_finger(self):
        # A 200 x 200 square with a finger 20 wide: the repair drops the
        # finger, every result polygon is at least min_width across.
        finger = verts([(0, 0), (200, 0), (200, 90), (300, 90), (300, 110), (200, 110), (200, 200), (0, 200)])
        plain = legalize_polygon(finger, LegalizeConfig(8, 1))
        assert max(v.x for p in plain for v in p) > 200
        repaired = legalize_polygon(finger, LegalizeConfig(8, 1, min_width=60))
        assert [sorted(coords(p)) for p in repaired] == [[(0, 0), (0, 200), (200, 0), (200, 200)]]

    def test_argument_errors(self):
        with pytest.raises(TypeError, match="^argument 'config': "):
            legalize_polygon(verts([(0, 0), (1, 0), (0, 1)]), 4)
        with pytest.raises(TypeError, match="^argument 'vertices': "):
            legalize_polygon("abc", LegalizeConfig(4, 1))


class TestLegalizeCellLayer:
    def make_cell(self):
        tech = Technology()
        tech.add_rule(DrcRule.min_width("m1.w", LayerId(1), 8))
        lib = Library("L")
        child = lib.create_cell("child")
        cell = Cell("top", tech)
        cell.auto_check = False
        cell.add_shape(LayerId(1), Shape.polygon(verts(circle(32, 100))))
        cell.add_shape(LayerId(1), Shape.rect(500, 500, 502, 502))  # collapses
        cell.add_shape(LayerId(2), Shape.rect(0, 0, 5, 7))
        cell.add_shape(LayerId(1, 3), Shape.rect(0, 0, 5, 7))  # another datatype: copied
        cell.add_instance(Instance("u", child, 0, 0, Orientation.R0), lib)
        return cell, tech

    def test_new_cell_with_legal_layer(self):
        cell, tech = self.make_cell()
        before = [(l.layer, l.datatype, len(cell.get_shapes_on_layer(l))) for l in cell.get_layers()]
        out = legalize_cell_layer(cell, LayerId(1), tech, LegalizeConfig(8, 1))
        # The input is untouched.
        assert [(l.layer, l.datatype, len(cell.get_shapes_on_layer(l))) for l in cell.get_layers()] == before
        layer1 = out.get_shapes_on_layer(LayerId(1))
        assert len(layer1) >= 1 and all(s.is_polygon() for s in layer1)
        total = sum(area(coords(s.get_polygon().vertices)) for s in layer1)
        assert 0.8 * area(circle(32, 100)) < total < area(circle(32, 100))
        for lid in (LayerId(2), LayerId(1, 3)):
            [s] = out.get_shapes_on_layer(lid)
            r = s.get_rectangle()
            assert (r.lower_left.x, r.lower_left.y, r.upper_right.x, r.upper_right.y) == (0, 0, 5, 7)
        assert out.has_tech and out.auto_check is False

    def test_layer_by_name_and_default_config(self, capfd):
        cell, tech = self.make_cell()
        from qel_zun import LayerStyle, FillStyle
        tech.add_layer_def(LayerId(1), "M1", LayerStyle(1, 2, 3, True, FillStyle.Solid, "M1"))
        out = legalize_cell_layer(cell, "M1", tech)  # from_technology: step 8, width 8
        assert out.get_shapes_on_layer(LayerId(1))
        with pytest.raises(ValueError) as e:
            legalize_cell_layer(cell, 'M"9', tech)
        assert str(e.value) == 'layer "M\\"9" not found in the technology'
