/*
 * Names a Proximity's kind, reverses a separated relation, and folds results in
 * ProximityAccumulator. Contact kinds override separation, while separated data is merged field by
 * field into best_, which result returns unless contact was seen.
 */
#include "geo/proximity.hpp"

#include <utility>

namespace qel::geo {

std::string_view Proximity::kind_name() const {
    switch (kind_) {
        case Kind::Separated: return "Separated";
        case Kind::Touching: return "Touching";
        case Kind::Intersecting: return "Intersecting";
    }
    // Reached only for a value outside the enum, which is then answered as separated.
    return "Separated";
}

Proximity Proximity::turned_round() const {
    if (kind_ != Kind::Separated) return *this;
    Separated s = sep_;
    s.separation = -s.separation;
    s.axis_distances = -s.axis_distances;
    // Swapping travel 0 with 1 and 2 with 3 exchanges +x with -x and +y with -y, following the
    // Direction order.
    std::swap(s.travel[0], s.travel[1]);
    std::swap(s.travel[2], s.travel[3]);
    return separated(s);
}

namespace {

// The nearer of two signed axis values; NaN never replaces, ties keep a.
double nearer(double a, double b) { return std::fabs(b) < std::fabs(a) ? b : a; }

}  // namespace

void ProximityAccumulator::add(const Proximity& p) {
    if (p.is_intersecting()) {
        any_ = true;
        kind_ = Proximity::Kind::Intersecting;
        return;
    }
    if (p.is_touching()) {
        // A touching result never demotes an earlier intersecting one.
        if (!any_ || kind_ != Proximity::Kind::Intersecting) kind_ = Proximity::Kind::Touching;
        any_ = true;
        return;
    }
    any_ = true;
    const Proximity::Separated& s = p.separation_data();
    if (!any_separated_) {
        best_ = s;
        any_separated_ = true;
        return;
    }
    // The <= lets a later result win a distance tie. Axis distances and travel, below, are merged
    // whatever the distance.
    if (s.distance <= best_.distance) {
        best_.separation = s.separation;
        best_.distance = s.distance;
    }
    best_.axis_distances = {nearer(best_.axis_distances.x, s.axis_distances.x),
                            nearer(best_.axis_distances.y, s.axis_distances.y)};
    for (size_t i = 0; i < 4; ++i)
        if (s.travel[i] < best_.travel[i]) best_.travel[i] = s.travel[i];
}

Proximity ProximityAccumulator::result() const {
    if (!any_) return Proximity::neutral();
    if (kind_ == Proximity::Kind::Intersecting) return Proximity::intersecting();
    if (kind_ == Proximity::Kind::Touching) return Proximity::touching();
    return Proximity::separated(best_);
}

}  // namespace qel::geo
