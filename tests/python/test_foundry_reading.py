"""A technology loaded by load_technology reads its rules the foundry's way, in run_drc, in
Cell.add_shape's automatic check and in the library's checked insertion alike."""
import warnings

import pytest

from qel_zun import Cell, LayerId, Library, Shape, load_technology, run_drc

POLY, CONTACT = LayerId(9), LayerId(10)

DECK = """layerDefinitions(
 techLayers(
  ( poly    9  poly )
  ( contact 10 cont )
 )
)
constraintGroups(
 ( "foundry" nil
  spacings(
   ( minSpacing "poly" "contact" 0.09 )
   ( minArea "poly" 0.01 )
  )
 )
)
"""


@pytest.fixture
def deck(tmp_path):
    path = tmp_path / "deck.tf"
    path.write_text(DECK)
    return load_technology(path)


def test_a_contact_on_its_poly_is_no_spacing_finding(deck):
    cell = Cell("c")
    cell.add_shape(POLY, Shape.rect(0, 0, 200, 100))
    cell.add_shape(POLY, Shape.rect(260, 0, 460, 100))
    cell.add_shape(CONTACT, Shape.rect(150, 20, 230, 80))  # on the first poly, 30 from the second
    result = run_drc(cell, deck)
    found = [(v.rule_name, v.actual_dbu) for v in result.violations]
    assert ("minSpacing.poly.contact", 30.0) in found
    assert ("minSpacing.poly.contact", 0.0) not in found
    # minArea (0.01 um² = 10000 DBU²) is checked, and both polys (20000 DBU²) pass it.
    assert not any(name.startswith("minArea") for name, _ in found)
    assert result.skipped == []


def test_add_shape_warns_only_what_the_reading_forbids(deck):
    cell = Cell("c", deck)
    cell.add_shape(POLY, Shape.rect(0, 0, 200, 100))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        cell.add_shape(CONTACT, Shape.rect(60, 20, 140, 80))
    assert [str(w.message) for w in caught] == []
    with pytest.warns(UserWarning, match=r"minArea\.poly.*actual=2500"):
        cell.add_shape(POLY, Shape.rect(1000, 0, 1050, 50))


def test_checked_insertion_accepts_contacts_on_their_poly(deck, capfd):
    lib = Library.with_technology("L", deck)
    cid = lib.create_cell("c")
    assert lib.add_shape_to_cell_unchecked(cid, CONTACT, Shape.rect(5000, 5000, 5010, 5010))  # the layer exists
    accepted = []
    for i in range(10):
        x = 1000 * i
        accepted.append(lib.add_shape_to_cell(cid, POLY, Shape.rect(x, 0, x + 200, 100)))
        accepted.append(lib.add_shape_to_cell(cid, CONTACT, Shape.rect(x + 60, 20, x + 140, 80)))
        accepted.append(lib.add_shape_to_cell(cid, CONTACT, Shape.rect(x + 260, 20, x + 300, 80)))  # 60 off it
    assert accepted == [True, True, False] * 10
    assert "shape_rejected" in capfd.readouterr().err


def test_a_contact_slides_along_its_poly_until_the_reading_forbids(deck):
    # Poly 0..600 and, 50 beyond it, a second poly; a contact standing on the
    # first may slide right until it comes 90 from the second (its right side
    # at 560); left or up, until one step more would take it off its poly
    # (it may end touching the poly's edge).
    from qel_zun import Polygon, Vertex, max_legal_translation, rebuild_interaction_cache
    cell = Cell("c")
    cell.add_shape(POLY, Shape.rect(0, 0, 600, 100))
    cell.add_shape(POLY, Shape.rect(650, 0, 850, 100))
    cell.add_shape(CONTACT, Shape.rect(5000, 5000, 5010, 5010))  # the layer exists
    rebuild_interaction_cache(cell, deck)
    contact = Polygon([Vertex(0, 20), Vertex(40, 20), Vertex(40, 80), Vertex(0, 80)])
    assert max_legal_translation(contact, Vertex(100, 0), 1.0, 0.0, cell, CONTACT) == 420
    assert max_legal_translation(contact, Vertex(100, 0), -1.0, 0.0, cell, CONTACT) == 140
    assert max_legal_translation(contact, Vertex(100, 0), 0.0, 1.0, cell, CONTACT) == 80
