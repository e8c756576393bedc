/*
 * Builds and walks a size-ordered copy of the draw list. build keys each paintable entry by size
 * bucket and Morton position, radix-sorts the keys and records each bucket's range with its
 * smallest and largest side. visit classifies each bucket for the view's zoom, stops at the first
 * bucket that needs no painting, and hands each run either to a per-entry loop or, on CPUs with
 * AVX and FMA, to a vectorised painter for whole Tiny runs. Large enough frames split the
 * pixel-box work with a helper thread painting into a second raster, and this thread paints
 * everything itself when the helper cannot finish. visit_near applies the per-entry classification
 * to spans handed over by the index.
 */
#include "viewer/size_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <thread>

#include "viewer/fma_clones.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Defined only for x86-64 builds with GCC-compatible compilers; tiny_runs_vectorised still decides
// at run time whether the AVX path is used.
#define QEL_TINY_RUN_AVX 1
#endif

namespace qel::viewer {

namespace {

// A quarter octave of the larger side; 0 for degenerate boxes.
int bucket_of(double side) { return side < 1.0 ? 0 : 1 + static_cast<int>(std::floor(4.0 * std::log2(side))); }

// Drops skipped scales, hidden layers and boxes outside the visible area. Large entries go to
// v.large, and Tiny ones are painted only when a raster is given.
[[gnu::always_inline]] inline void take(const ShapeVisit& v, ShapeScale scale, const geo::AABB& box, uint32_t index, uint32_t slot) {
    if (scale == ShapeScale::Skipped || !v.shown[slot] || !box.overlaps(v.visible)) return;
    if (scale == ShapeScale::Large)
        v.large.push_back(index);
    else if (v.raster)
        paint_pixel_box(v.view, box, v.values.of(index, slot), *v.raster);
}

// In a straddling bucket (per_entry), each box is classified from its own side; otherwise the
// whole run takes the bucket's scale.
QEL_FMA_CLONES void visit_run(const SizeOrder::Entry* first, const SizeOrder::Entry* last, const ShapeVisit& v,
                              bool per_entry, ShapeScale scale) {
    const double zoom = v.view.zoom;
    for (const SizeOrder::Entry* e = first; e != last; ++e)
        take(v, per_entry ? shape_scale(larger_side(e->box), zoom) : scale, e->box, e->index, e->slot);
}

QEL_FMA_CLONES void visit_runs(std::span<const std::span<const DrawIndex::Entry>> runs, const ShapeVisit& v) {
    const double zoom = v.view.zoom;
    for (const std::span<const DrawIndex::Entry> run : runs) {
        for (const DrawIndex::Entry& e : run) {
            // These runs come straight from the index rather than from entries_, so they get the
            // same filtering build applies.
            if ((e.slot & DrawIndex::kPaintsNothing) || e.box.is_empty()) continue;
            take(v, shape_scale(larger_side(e.box), zoom), e.box, e.index, e.slot);
        }
    }
}

#ifdef QEL_TINY_RUN_AVX
// The 16-byte unaligned load below reads the four corner coordinates as int32 values in this
// order.
static_assert(sizeof(geo::AABB) == 16 && offsetof(geo::AABB, max) == 8, "AABB is min.x, min.y, max.x, max.y");

// A run of Tiny entries into the raster, the four corners' screen
// coordinates of an entry at once: world_to_screen's fused multiply-adds,
// its rounding to float and pixel_floor's clamp and floor, lane by lane the
// same operations, so the pixels are the same.
__attribute__((target("avx,fma"))) void paint_tiny_run(const SizeOrder::Entry* first, const SizeOrder::Entry* last,
                                                       const ShapeVisit& v) {
    const double z = v.view.zoom;
    const double ox = v.view.offset.x, oy = v.view.offset.y;
    // Screen y grows downward, so the y lanes scale by -z: with z = 0.5 and ox = 10, a corner x of
    // 4 lands at 4·0.5 + 10 = 12.
    const __m256d scale = _mm256_setr_pd(z, -z, z, -z);
    const __m256d offset = _mm256_setr_pd(ox, oy, ox, oy);
    // Clamping to ±2^24 keeps the values where floats hold integers exactly, so floor and
    // truncation to int32 cannot overflow.
    const __m128 lo = _mm_set1_ps(-16777216.0f), hi = _mm_set1_ps(16777216.0f);
    IndexedRaster& raster = *v.raster;
    alignas(16) int32_t px[4];
    for (const SizeOrder::Entry* e = first; e != last; ++e) {
        // No scale test is needed here because the caller passes only runs that are wholly Tiny.
        if (!v.shown[e->slot] || !e->box.overlaps(v.visible)) continue;
        // min.x, min.y, max.x, max.y -> left, bottom, right, top on screen
        const __m128i corners = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&e->box));
        const __m256d screen = _mm256_fmadd_pd(scale, _mm256_cvtepi32_pd(corners), offset);
        const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm256_cvtpd_ps(screen), lo), hi);  // NaN -> lo
        _mm_store_si128(reinterpret_cast<__m128i*>(px), _mm_cvttps_epi32(_mm_floor_ps(clamped)));
        // The lanes hold left, bottom, right, top; paint takes the top-left pixel and then the
        // bottom-right one, in the order paint_pixel_box uses.
        raster.paint(px[0], px[3], px[2], px[1], v.values.of(e->index, e->slot));
    }
}

bool tiny_runs_vectorised() {
    // The static is initialised once, on first call, and C++ makes that initialisation
    // thread-safe, so both painting threads may call this.
    static const bool supported = __builtin_cpu_supports("avx") && __builtin_cpu_supports("fma");
    return supported;
}
#endif

}  // namespace

// With empty bounds the scales stay 0, so every box maps to position 0.
CurveOrder::CurveOrder(const geo::AABB& bounds) {
    if (bounds.is_empty()) return;
    x0_ = bounds.min.x;
    y0_ = bounds.min.y;
    // The +1 keeps the far edge below 65536: for bounds 0..99, sx = 655.36 and a centre at 99 maps
    // to step 64880.
    sx_ = 65536.0 / (static_cast<double>(bounds.max.x) - bounds.min.x + 1.0);
    sy_ = 65536.0 / (static_cast<double>(bounds.max.y) - bounds.min.y + 1.0);
}

uint32_t CurveOrder::of(const geo::AABB& box) const {
    // The clamp also covers centres outside the bounds, and the cast truncates toward zero.
    const auto step = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 65535.0)); };
    // Moves bit k of a 16-bit value to bit 2k, leaving zeros between; 0b11 becomes 0b101.
    const auto spread = [](uint32_t v) {
        v = (v | (v << 8)) & 0x00FF00FFu;
        v = (v | (v << 4)) & 0x0F0F0F0Fu;
        v = (v | (v << 2)) & 0x33333333u;
        v = (v | (v << 1)) & 0x55555555u;
        return v;
    };
    const uint32_t x = step(((static_cast<double>(box.min.x) + box.max.x) / 2.0 - x0_) * sx_);
    const uint32_t y = step(((static_cast<double>(box.min.y) + box.max.y) / 2.0 - y0_) * sy_);
    // x fills the even bits and y the odd ones: x = 1, y = 1 gives position 3.
    return spread(x) | (spread(y) << 1);
}

void SizeOrder::build(const DrawIndex& index) {
    const std::vector<geo::AABB>& boxes = index.boxes();
    const std::vector<uint32_t>& slots = index.layer_slots();
    geo::AABB bounds = geo::AABB::empty();
    for (const geo::AABB& b : boxes)
        if (!b.is_empty()) bounds = geo::AABB::unite(bounds, b);
    const CurveOrder curve(bounds);

    struct Keyed {
        int bucket;
        uint32_t curve;
        uint32_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(boxes.size());
    // Stopping at kPaintsNothing keeps every stored index below the flag's value.
    for (size_t i = 0; i < boxes.size() && i < DrawIndex::kPaintsNothing; ++i) {
        const geo::AABB& b = boxes[i];
        if ((slots[i] & DrawIndex::kPaintsNothing) || b.is_empty()) continue;
        keyed.push_back({bucket_of(larger_side(b)), curve.of(b), static_cast<uint32_t>(i)});
    }
    // Ordered by bucket (largest first), curve position, index: stable
    // counting passes, least significant first (two 16-bit passes over the
    // curve position, one over the bucket), on entries that arrive in index
    // order. A comparison sort of a million entries took a third of a
    // one-shot picture's time.
    {
        std::vector<Keyed> other(keyed.size());
        std::vector<uint32_t> count;
        // A stable counting sort: count[d+1] first counts digit d, and the prefix sums turn
        // count[d] into d's first output position. Digits 1,0,1 give counts 0,1,2 and prefix sums
        // 0,1,3, placing the 0 at position 0 and the two 1s at positions 1 and 2 in their original
        // order.
        const auto pass = [&](auto&& digit, size_t radix) {
            count.assign(radix + 1, 0u);
            for (const Keyed& k : keyed) ++count[digit(k) + 1];
            for (size_t d = 1; d <= radix; ++d) count[d] += count[d - 1];
            for (const Keyed& k : keyed) other[count[digit(k)]++] = k;
            keyed.swap(other);
        };
        pass([](const Keyed& k) { return size_t{k.curve & 0xFFFFu}; }, 1u << 16);
        pass([](const Keyed& k) { return size_t{k.curve >> 16}; }, 1u << 16);
        // Buckets lie in 0 ..= kMaxBucket (sides below 2^32).
        constexpr int kMaxBucket = 1 + 4 * 33;
        // The reversed digit sorts larger buckets first, and the clamp keeps the digit inside the
        // radix.
        pass([&](const Keyed& k) { return static_cast<size_t>(kMaxBucket - std::clamp(k.bucket, 0, kMaxBucket)); },
             kMaxBucket + 1);
    }
    entries_.clear();
    buckets_.clear();
    entries_.reserve(keyed.size());
    for (size_t k = 0; k < keyed.size(); ++k) {
        const uint32_t i = keyed[k].index;
        const double side = larger_side(boxes[i]);
        // After sorting, each bucket key forms one contiguous range; a new range starts its min
        // and max side at its first entry's side.
        if (k == 0 || keyed[k].bucket != keyed[k - 1].bucket) buckets_.push_back({k, k, side, side});
        Bucket& bucket = buckets_.back();
        bucket.end = k + 1;
        bucket.min_side = std::min(bucket.min_side, side);
        bucket.max_side = std::max(bucket.max_side, side);
        entries_.push_back({boxes[i], i, slots[i]});
    }
}

void SizeOrder::visit(const ShapeVisit& v) const {
    // The runs to look at: whole buckets of one class, or straddling ones
    // looked at entry by entry.
    struct Piece {
        size_t begin, end;
        bool per_entry;
        ShapeScale scale;
    };
    std::vector<Piece> pieces;
    size_t tiny = 0;
    for (const Bucket& b : buckets_) {
        const ShapeScale biggest = shape_scale(b.max_side, v.view.zoom);
        const ShapeScale smallest = shape_scale(b.min_side, v.view.zoom);
        // Buckets run largest first, so once a bucket's largest side is skipped, every later
        // bucket is skipped too.
        if (biggest == ShapeScale::Skipped) break;  // and every bucket after it
        // Without a raster, Tiny entries paint nothing, and no later bucket can hold a Large one.
        if (!v.raster && biggest == ShapeScale::Tiny) break;
        pieces.push_back({b.begin, b.end, biggest != smallest, biggest});
        // tiny counts the entries of every bucket that is not wholly Large, and that count is the
        // work the split divides.
        if (biggest != ShapeScale::Large || smallest != ShapeScale::Large) tiny += b.end - b.begin;
    }
    const auto run = [&](const ShapeVisit& visit, std::span<const Piece> part) {
        for (const Piece& p : part) {
            const Entry* first = entries_.data() + p.begin;
            const Entry* last = entries_.data() + p.end;
#ifdef QEL_TINY_RUN_AVX
            if (visit.raster && !p.per_entry && p.scale == ShapeScale::Tiny && tiny_runs_vectorised()) {
                paint_tiny_run(first, last, visit);
                continue;
            }
#endif
            visit_run(first, last, visit, p.per_entry, p.scale);
        }
    };
    // Splitting needs both rasters and at least split_at entries (and never fewer than 2);
    // otherwise this thread does everything.
    if (!v.raster || !v.helper || tiny < v.split_at || tiny < 2) {
        run(v, pieces);
        return;
    }
    // Split the pieces at half of the pixel-box work.
    std::vector<Piece> second;
    size_t seen = 0;
    // Only pieces with Tiny work count toward the split. Example: tiny = 10, with a Large piece, a
    // Tiny piece of 6 and a straddling piece of 4. The Tiny piece crosses 5 and is cut after 5
    // entries, so this thread keeps the Large piece and 5 Tiny entries, and the helper gets 1 Tiny
    // entry plus the straddling piece.
    for (size_t k = 0; k < pieces.size(); ++k) {
        Piece& p = pieces[k];
        const bool counts = p.per_entry || p.scale == ShapeScale::Tiny;
        const size_t n = p.end - p.begin;
        if (!counts || seen + n <= tiny / 2) {
            seen += counts ? n : 0;
            continue;
        }
        const size_t cut = p.begin + (tiny / 2 - seen);
        second.push_back({cut, p.end, p.per_entry, p.scale});
        p.end = cut;
        second.insert(second.end(), pieces.begin() + static_cast<std::ptrdiff_t>(k) + 1, pieces.end());
        pieces.resize(k + 1);
        break;
    }
    // The helper's Large indices go to their own vector so that the two threads never share
    // v.large; they are appended after the join.
    std::vector<uint32_t> helper_large;
    const ShapeVisit helper_visit{v.view, v.visible, v.shown, v.helper, v.values, helper_large};
    bool helper_done = false;
    {
        std::optional<std::jthread> worker;  // joined on every way out of this block
        try {
            worker.emplace([&] {
                try {
                    run(helper_visit, second);
                    // Set only after the helper's half is complete; it is read after the jthread
                    // joins at the end of the block, which orders the accesses.
                    helper_done = true;
                } catch (...) {  // out of memory for its list: this thread paints its half
                }
            });
        } catch (...) {  // no thread: this one paints its half
        }
        run(v, pieces);
    }
    if (helper_done) {
        v.large.insert(v.large.end(), helper_large.begin(), helper_large.end());
    } else {
        // A helper that failed may have painted part of its half, so the helper raster is cleared
        // before this thread paints that half into the main raster and collects its Large entries
        // into v.large.
        v.helper->reset(v.helper->width(), v.helper->height());
        run(v, second);
    }
}

void visit_near(std::span<const std::span<const DrawIndex::Entry>> runs, const ShapeVisit& v) {
    visit_runs(runs, v);
}

}  // namespace qel::viewer
