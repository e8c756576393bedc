/*
 * Builds the unfilled outline of an offset contour vertex by vertex. raw_offset_outline cleans the
 * contour, turns it counter-clockwise and hands it to Outliner. The Outliner constructor
 * precomputes one right-hand unit normal per edge, plus the mitre threshold and the arc step.
 * run() then walks the vertices: offset_point compares the previous edge's normal with the next
 * one and emits one or more rounded points, passing the turn's sine to the square and round joins
 * through sin_a_.
 */
#include "geo/offset_outline.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qel::geo {
namespace {

struct Normal {
    double x = 0.0, y = 0.0;
};

// Rounded half away from zero, as the engine rounds its offset points.
int64_t round_point(double v) { return v < 0 ? static_cast<int64_t>(v - 0.5) : static_cast<int64_t>(v + 0.5); }

// Right-hand unit normal (dy, -dx) of a -> b, which points outward on a counter-clockwise contour.
// For example, a (0, 0) and b (3, 4) give (0.8, -0.6). Equal points give the zero normal.
Normal unit_normal(Point64 a, Point64 b) {
    if (a == b) return {};
    double dx = static_cast<double>(b.x - a.x), dy = static_cast<double>(b.y - a.y);
    const double f = 1.0 / std::sqrt(dx * dx + dy * dy);
    dx *= f;
    dy *= f;
    return {dy, -dx};
}

class Outliner {
public:
    // normals_[j] belongs to edge j -> j+1, and the last normal belongs to the closing edge. A
    // mitre_limit of 2 or less gives a threshold of 0.5, so turns up to 120 degrees are mitred. A
    // limit of 4 gives 0.125.
    Outliner(const Contour64& src, double delta, OutlineJoin join) : src_(src), delta_(delta), join_(join) {
        // Mitre: corners whose 1 + cos(turn) falls below this are squared.
        miter_lim_ = join.mitre_limit > 2 ? 2.0 / (join.mitre_limit * join.mitre_limit) : 0.5;
        // A non-positive tolerance falls back to 0.25 units, and a larger one is capped at a
        // quarter of |delta|.
        constexpr double kDefaultArcTolerance = 0.25;
        double y;
        if (join.arc_tolerance <= 0.0)
            y = kDefaultArcTolerance;
        else if (join.arc_tolerance > std::fabs(delta) * kDefaultArcTolerance)
            y = std::fabs(delta) * kDefaultArcTolerance;
        else
            y = join.arc_tolerance;
        // This is the chord count for a full circle whose chords stray at most y from the arc,
        // capped at pi times |delta|. Example: delta 10 and y 0.25 give acos(0.975) of about
        // 0.224, so about 14 chords and steps_per_rad_ of about 2.23.
        double steps = std::numbers::pi / std::acos(1 - y / std::fabs(delta));
        if (steps > std::fabs(delta) * std::numbers::pi) steps = std::fabs(delta) * std::numbers::pi;
        sin_ = std::sin(2 * std::numbers::pi / steps);
        cos_ = std::cos(2 * std::numbers::pi / steps);
        steps_per_rad_ = steps / (2 * std::numbers::pi);
        // A shrink's round joins turn clockwise, so the rotation is reversed to keep the arc
        // running from nk to nj.
        if (delta < 0.0) sin_ = -sin_;
        const size_t n = src.size();
        normals_.reserve(n);
        for (size_t j = 0; j + 1 < n; ++j) normals_.push_back(unit_normal(src[j], src[j + 1]));
        normals_.push_back(unit_normal(src[n - 1], src[0]));
    }

    // k holds the previous edge's index. It starts at n - 1, the closing edge, so vertex 0 is
    // joined against the last edge.
    Contour64 run() {
        const size_t n = src_.size();
        out_.reserve(n * 2);
        size_t k = n - 1;
        for (size_t j = 0; j < n; ++j) offset_point(j, k);
        return std::move(out_);
    }

private:
    void push(size_t j, double nx, double ny) {
        out_.push_back({round_point(static_cast<double>(src_[j].x) + nx * delta_),
                        round_point(static_cast<double>(src_[j].y) + ny * delta_)});
    }

    void offset_point(size_t j, size_t& k) {
        const Normal nk = normals_[k], nj = normals_[j];
        // This is the cross product of the two normals: the sine of the turn at vertex j, positive
        // for a left turn.
        sin_a_ = nk.x * nj.y - nj.x * nk.y;
        if (std::fabs(sin_a_ * delta_) < 1.0) {
            // Nearly straight on: one point, unless the contour doubles back.
            const double cos_a = nk.x * nj.x + nj.y * nk.y;
            // On this return k keeps its value, so the next vertex measures its turn from edge k.
            if (cos_a > 0) {
                push(j, nk.x, nk.y);
                return;
            }
        } else if (sin_a_ > 1.0) {
            sin_a_ = 1.0;
        } else if (sin_a_ < -1.0) {
            sin_a_ = -1.0;
        }
        // The corner turns against the offset. The outline goes out along nk, back through the
        // vertex and out along nj, so it crosses itself, and the positive-winding fill settles the
        // overlap.
        if (sin_a_ * delta_ < 0) {
            push(j, nk.x, nk.y);
            out_.push_back(src_[j]);
            push(j, nj.x, nj.y);
        } else if (join_.round) {
            do_round(j, k);
        } else {
            // r is 1 + cos(turn): 2 when straight, 1 at a right angle, near 0 for a reversal.
            const double r = 1 + (nj.x * nk.x + nj.y * nk.y);
            if (r >= miter_lim_)
                do_miter(j, k, r);
            else
                do_square(j, k);
        }
        k = j;
    }

    void do_square(size_t j, size_t k) {
        const Normal nk = normals_[k], nj = normals_[j];
        // a is the turn angle, and each edge's offset point is pushed along the edge by delta
        // times tan(a / 4); at a 180 degree turn that push is a full delta.
        const double dx = std::tan(std::atan2(sin_a_, nk.x * nj.x + nk.y * nj.y) / 4);
        push(j, nk.x - nk.y * dx, nk.y + nk.x * dx);
        push(j, nj.x + nj.y * dx, nj.y - nj.x * dx);
    }

    void do_miter(size_t j, size_t k, double r) {
        // At a 90 degree corner with nk (0, -1), nj (1, 0) and r 1, the point is the vertex plus
        // (delta, -delta), the square corner.
        const double q = delta_ / r;
        const Normal nk = normals_[k], nj = normals_[j];
        out_.push_back({round_point(static_cast<double>(src_[j].x) + (nk.x + nj.x) * q),
                        round_point(static_cast<double>(src_[j].y) + (nk.y + nj.y) * q)});
    }

    void do_round(size_t j, size_t k) {
        const Normal nk = normals_[k], nj = normals_[j];
        const double a = std::atan2(sin_a_, nk.x * nj.x + nk.y * nj.y);
        // The loop emits one point per chord start, and the final push lands exactly on nj's
        // offset point.
        const int steps = std::max(static_cast<int>(round_point(steps_per_rad_ * std::fabs(a))), 1);
        double x = nk.x, y = nk.y;
        for (int i = 0; i < steps; ++i) {
            push(j, x, y);
            const double x2 = x;
            x = x * cos_ - sin_ * y;
            y = x2 * sin_ + y * cos_;
        }
        push(j, nj.x, nj.y);
    }

    const Contour64& src_;
    double delta_;
    OutlineJoin join_;
    double miter_lim_ = 0.5, sin_ = 0.0, cos_ = 1.0, steps_per_rad_ = 0.0, sin_a_ = 0.0;
    std::vector<Normal> normals_;
    Contour64 out_;
};

}  // namespace

Contour64 raw_offset_outline(Contour64 contour, double delta, OutlineJoin join) {
    // Repeated neighbours (the closing one too) go, as the engine drops them.
    Contour64 src;
    src.reserve(contour.size());
    size_t high = contour.size();
    while (high > 1 && contour[0] == contour[high - 1]) --high;
    for (size_t i = 0; i < high; ++i)
        if (src.empty() || !(src.back() == contour[i])) src.push_back(contour[i]);
    // The test is written as a negated >= so that a NaN delta also returns empty.
    if (src.size() < 3 || !(std::fabs(delta) >= 1e-20)) return {};
    // The normals point right of each edge, which is outward only on a counter-clockwise contour.
    if (twice_signed_area(src) < 0) std::reverse(src.begin(), src.end());
    return Outliner(src, delta, join).run();
}

}  // namespace qel::geo
