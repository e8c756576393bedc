#pragma once
// The answer of every distance query between two shapes or regions.
//
// Axis travel. Each Separated result carries, besides the documented signed
// pair of axis distances, the travel to first contact in each of the four
// axis directions (+x, -x, +y, -y; +inf when nothing is ever met). A single
// convex pair can only be met on one side of each axis, so one of each pair
// is +inf there; when results are combined (pieces, path segments, the
// shapes of two boundaries, several obstacles) each direction keeps its own
// minimum, so obstacles on both sides of an axis are never mixed up: a
// caller moving in a direction asks travel(direction). The signed pair is
// combined as "the nearer contact on that axis, with its sign" (ties keep
// the earlier value), which equals the plain per-axis minimum whenever all
// obstacles lie on the positive side.
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "geo/vector2.hpp"

namespace qel::geo {

enum class Direction : uint8_t { PosX = 0, NegX = 1, PosY = 2, NegY = 3 };

class Proximity {
public:
    enum class Kind : uint8_t { Separated, Touching, Intersecting };

    struct Separated {
        Vector2 separation;       // from the first shape's nearest point to the second's
        double distance = 0.0;    // |separation|
        Vector2 axis_distances;   // signed travel along x and along y towards the second shape
        std::array<double, 4> travel{kInf, kInf, kInf, kInf};  // indexed by Direction
    };

    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr double kMax = std::numeric_limits<double>::max();

    static Proximity touching() { return Proximity(Kind::Touching); }
    static Proximity intersecting() { return Proximity(Kind::Intersecting); }
    static Proximity separated(const Separated& s) {
        Proximity p(Kind::Separated);
        p.sep_ = s;
        return p;
    }
    // Separation (max, max), distance max, axis distances (+inf, +inf).
    static Proximity neutral() { return separated({{kMax, kMax}, kMax, {kInf, kInf}, {kInf, kInf, kInf, kInf}}); }

    Kind kind() const { return kind_; }
    bool is_separated() const { return kind_ == Kind::Separated; }
    bool is_touching() const { return kind_ == Kind::Touching; }
    bool is_intersecting() const { return kind_ == Kind::Intersecting; }
    std::string_view kind_name() const;

    // Valid only when separated (the neutral value otherwise).
    const Separated& separation_data() const { return sep_; }
    Vector2 separation() const { return sep_.separation; }
    double distance() const { return sep_.distance; }
    Vector2 axis_distances() const { return sep_.axis_distances; }
    double travel(Direction d) const { return sep_.travel[static_cast<size_t>(d)]; }

    // The same relation seen from the second shape: separation, axis
    // distances negated, +x and -x (and +y and -y) travel exchanged.
    Proximity turned_round() const;

private:
    explicit Proximity(Kind k) : kind_(k) {}
    Kind kind_;
    Separated sep_{};
};

// Folds results: any Intersecting wins, then any Touching; separated
// results keep the smallest distance (a later one wins ties) and combine
// their axis travel as described above. Nothing added: the neutral value.
class ProximityAccumulator {
public:
    void add(const Proximity& p);
    bool intersecting() const { return any_ && kind_ == Proximity::Kind::Intersecting; }
    Proximity result() const;

private:
    bool any_ = false;
    bool any_separated_ = false;
    Proximity::Kind kind_ = Proximity::Kind::Separated;
    Proximity::Separated best_{};
};

}  // namespace qel::geo
