"""Width check of one comb-shaped polygon of thousands of teeth."""

from qel_zun._core import Vertex, check_min_width_morphological


def _area(poly):
    return 0.5 * sum(a.x * b.y - b.x * a.y for a, b in zip(poly, poly[1:] + poly[:1]))


def test_comb_of_ten_thousand_teeth_reports_the_teeth():
    # Teeth 10 DBU apart (20 wide at the foot), 1000 tall, on a base 5000
    # deep; rule 100. Every tooth is narrow, the base is not.
    n = 10_000
    vs = [Vertex(k * 10, (k % 2) * 1000) for k in range(2 * n)] + [Vertex(20 * n, -5000), Vertex(0, -5000)]
    passed, found = check_min_width_morphological(vs, 100)
    assert not passed
    # One piece per tooth, but a few neighbours joined near the comb's ends.
    assert n - 60 <= len(found) <= n
    areas = [_area(p) for p in found]
    # Each piece holds at least one whole tooth (less the foot's sliver and
    # the rounding of its vertices), counter-clockwise.
    assert min(areas) > 9900
    # Together: the teeth and nothing of the base.
    teeth = n * 10_000
    assert 0.99 * teeth < sum(areas) <= teeth
    assert all(-1 <= v.y <= 1000 and 0 <= v.x <= 20 * n for p in found for v in p)
