#pragma once
// A canvas-sized raster of pixel boxes in which the entry with the higher
// index wins each pixel, whatever order the entries arrive in. The canvas
// paints its shapes of a few pixels (and its small DRC markers) this way:
// visiting them by size or by place instead of in draw-list order still
// gives the picture that painting them one over the other in draw-list
// order gives.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qel::viewer {

class IndexedRaster {
public:
    // A width x height raster with nothing painted. With a margin, pixels
    // up to `margin` outside the canvas are kept too (see grow_boxes).
    void reset(int width, int height, int margin = 0);
    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return dirty_x0_ > dirty_x1_; }

    // Paints entry `index` (below UINT32_MAX) on the pixels [x0, x1] x
    // [y0, y1] (canvas pixels), clipped to the raster and its margin; a
    // pixel keeps the highest index painted on it.
    void paint(int x0, int y0, int x1, int y1, uint32_t index) {
        x0 = (x0 > -margin_ ? x0 : -margin_) + margin_;
        y0 = (y0 > -margin_ ? y0 : -margin_) + margin_;
        x1 = (x1 < width_ - 1 + margin_ ? x1 : width_ - 1 + margin_) + margin_;
        y1 = (y1 < height_ - 1 + margin_ ? y1 : height_ - 1 + margin_) + margin_;
        if (x0 > x1 || y0 > y1) return;
        grow_dirty(x0, y0, x1, y1);
        const uint32_t cell = index + 1;
        if (x1 - x0 < kSmall) {
            // Boxes up to kSmall pixels wide (nearly every box the canvas
            // paints here) update kSmall pixels of each of their rows, the
            // ones right of the box unchanged: no branch depends on the
            // box's width. The raster's padding keeps the rows inside it.
            const int dx = x1 - x0, dy = y1 - y0;
            uint32_t* block = cells_.data() + static_cast<size_t>(y0) * stride_ + static_cast<size_t>(x0);
            for (int r = 0; r <= dy; ++r) {
                uint32_t* row = block + static_cast<size_t>(r) * stride_;
                for (int c = 0; c < kSmall; ++c) {
                    const uint32_t old = row[c];
                    row[c] = (c <= dx) & (cell > old) ? cell : old;
                }
            }
            return;
        }
        for (int y = y0; y <= y1; ++y) {
            uint32_t* row = cells_.data() + static_cast<size_t>(y) * stride_;
            for (int x = x0; x <= x1; ++x) row[x] = row[x] > cell ? row[x] : cell;
        }
    }

    // Grows every box painted so far by one pixel on every side, as if each
    // had been painted one pixel larger: a pixel takes the highest index of
    // the 3 x 3 pixels around it (a pixel in a grown box is next to a pixel
    // of the box, and the other way round). Needs a margin of one, so that
    // boxes just outside the canvas grow into it.
    void grow_boxes();

    // The picture of the canvas: each pixel in colour_of(index of its
    // winner), 0 (transparent) where nothing was painted; width x height
    // pixels, rows top to bottom. With `also` (a raster of the same size
    // and margin, painted with other entries), the winner over both.
    template <class ColourOf>
    void resolve(ColourOf&& colour_of, std::vector<uint32_t>& out, const IndexedRaster* also = nullptr) const {
        out.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0u);
        if (also && (also->width_ != width_ || also->height_ != height_ || also->margin_ != margin_ || also->empty()))
            also = nullptr;
        int x0 = dirty_x0_, y0 = dirty_y0_, x1 = dirty_x1_, y1 = dirty_y1_;
        if (also) {
            x0 = x0 < also->dirty_x0_ ? x0 : also->dirty_x0_;
            y0 = y0 < also->dirty_y0_ ? y0 : also->dirty_y0_;
            x1 = x1 > also->dirty_x1_ ? x1 : also->dirty_x1_;
            y1 = y1 > also->dirty_y1_ ? y1 : also->dirty_y1_;
        }
        // Only the canvas, not the margin.
        x0 = x0 > margin_ ? x0 : margin_;
        y0 = y0 > margin_ ? y0 : margin_;
        x1 = x1 < width_ - 1 + margin_ ? x1 : width_ - 1 + margin_;
        y1 = y1 < height_ - 1 + margin_ ? y1 : height_ - 1 + margin_;
        for (int y = y0; y <= y1; ++y) {
            const uint32_t* in = cells_.data() + static_cast<size_t>(y) * stride_;
            const uint32_t* in2 = also ? also->cells_.data() + static_cast<size_t>(y) * stride_ : nullptr;
            uint32_t* row = out.data() + static_cast<size_t>(y - margin_) * static_cast<size_t>(width_);
            for (int x = x0; x <= x1; ++x) {
                uint32_t cell = in[x];
                if (in2 && in2[x] > cell) cell = in2[x];
                if (cell != 0) row[x - margin_] = colour_of(cell - 1);
            }
        }
    }

    // Screen coordinate -> pixel column or row (floor), clamped far enough
    // outside the raster that the conversion is defined for every float.
    static int pixel_floor(float v) {
        // NaN lands on the lower bound; nothing painted there is on the raster.
        constexpr float kFar = 1 << 24;
        if (!(v > -kFar)) return -(1 << 24);
        if (!(v < kFar)) return 1 << 24;
        const int i = static_cast<int>(v);  // towards zero
        return static_cast<float>(i) > v ? i - 1 : i;
    }

private:
    static constexpr int kSmall = 4;

    void grow_dirty(int x0, int y0, int x1, int y1) {
        dirty_x0_ = x0 < dirty_x0_ ? x0 : dirty_x0_;
        dirty_y0_ = y0 < dirty_y0_ ? y0 : dirty_y0_;
        dirty_x1_ = x1 > dirty_x1_ ? x1 : dirty_x1_;
        dirty_y1_ = y1 > dirty_y1_ ? y1 : dirty_y1_;
    }

    int width_ = 0;
    int height_ = 0;
    int margin_ = 0;
    // index + 1 of each pixel's winner, 0 where nothing was painted; the
    // canvas and its margin, (height + 2 margin) rows of stride_ = width +
    // 2 margin + kSmall cells (the padding is never painted).
    size_t stride_ = kSmall;
    std::vector<uint32_t> cells_;
    // The cells painted since the last reset lie in [x0, x1] x [y0, y1]
    // (coordinates of cells_: canvas pixel + margin).
    int dirty_x0_ = INT32_MAX, dirty_y0_ = INT32_MAX, dirty_x1_ = INT32_MIN, dirty_y1_ = INT32_MIN;
};

}  // namespace qel::viewer
