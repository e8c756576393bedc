/*
 * Keeps the raster's cell buffer in step with its size and clears or dilates only what paint has
 * touched. paint records every painted box in the dirty box; reset uses it to zero just that area
 * when the size is unchanged, and grow_boxes limits its pass to it and then widens it. A frame
 * therefore costs time in proportion to what was painted, not to the canvas.
 */
#include "viewer/indexed_raster.hpp"

#include <algorithm>

namespace qel::viewer {

void IndexedRaster::reset(int width, int height, int margin) {
    width = std::max(0, width);
    height = std::max(0, height);
    margin = std::max(0, margin);
    // The kSmall extra cells per row let paint's fixed four-cell write for narrow boxes run past
    // the margin without reaching the next row; for example width 100 and margin 1 give a stride
    // of 106 and 102 rows.
    const size_t stride = static_cast<size_t>(width) + 2 * static_cast<size_t>(margin) + kSmall;
    const size_t n = stride * (static_cast<size_t>(height) + 2 * static_cast<size_t>(margin));
    // A new size reallocates and zeroes every cell, and the else branch then does nothing.
    if (width != width_ || height != height_ || margin != margin_ || cells_.size() != n) {
        width_ = width;
        height_ = height;
        margin_ = margin;
        stride_ = stride;
        cells_.assign(n, 0u);
    } else if (!empty()) {
        // Only the painted part needs clearing.
        for (int y = dirty_y0_; y <= dirty_y1_; ++y) {
            uint32_t* row = cells_.data() + static_cast<size_t>(y) * stride_;
            std::fill(row + dirty_x0_, row + dirty_x1_ + 1, 0u);
        }
    }
    // An inverted box makes empty() true until the next paint.
    dirty_x0_ = dirty_y0_ = INT32_MAX;
    dirty_x1_ = dirty_y1_ = INT32_MIN;
}

void IndexedRaster::grow_boxes() {
    if (empty() || margin_ < 1) return;
    const int last_x = width_ + 2 * margin_ - 1, last_y = height_ + 2 * margin_ - 1;
    // Painted pixels spread one cell outward, so the pass covers the dirty box plus one, clamped
    // to the canvas and its margin.
    const int x0 = std::max(0, dirty_x0_ - 1), x1 = std::min(last_x, dirty_x1_ + 1);
    const int y0 = std::max(0, dirty_y0_ - 1), y1 = std::min(last_y, dirty_y1_ + 1);
    // The 3 x 3 maximum as two passes of three: along each row (into a
    // copy of the row), then down each column (keeping the row above as it
    // was before this pass).
    std::vector<uint32_t> row(static_cast<size_t>(x1 - x0 + 1));
    for (int y = y0; y <= y1; ++y) {
        uint32_t* cells = cells_.data() + static_cast<size_t>(y) * stride_;
        std::copy(cells + x0, cells + x1 + 1, row.begin());
        for (int x = x0; x <= x1; ++x) {
            const size_t k = static_cast<size_t>(x - x0);
            uint32_t m = row[k];
            if (x > x0 && row[k - 1] > m) m = row[k - 1];
            if (x < x1 && row[k + 1] > m) m = row[k + 1];
            cells[x] = m;
        }
    }
    // The first row has nothing above it, so above starts at zero. The row below has not been
    // touched by this pass yet, so it is read in place, while the row above was already
    // overwritten and is read from its saved copy.
    std::vector<uint32_t> above(row.size(), 0u), current(row.size());
    for (int y = y0; y <= y1; ++y) {
        uint32_t* cells = cells_.data() + static_cast<size_t>(y) * stride_;
        const uint32_t* below = y < y1 ? cells + stride_ : nullptr;
        std::copy(cells + x0, cells + x1 + 1, current.begin());
        for (int x = x0; x <= x1; ++x) {
            const size_t k = static_cast<size_t>(x - x0);
            uint32_t m = current[k];
            if (above[k] > m) m = above[k];
            if (below && below[x] > m) m = below[x];
            cells[x] = m;
        }
        above.swap(current);
    }
    // Records the grown area so that resolve reads it and the next reset clears it.
    grow_dirty(x0, y0, x1, y1);
}

}  // namespace qel::viewer
