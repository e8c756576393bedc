#include "viewer/indexed_raster.hpp"

#include <algorithm>

namespace qel::viewer {

void IndexedRaster::reset(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    const size_t stride = static_cast<size_t>(width) + kSmall;
    const size_t n = stride * static_cast<size_t>(height);
    if (width != width_ || height != height_ || cells_.size() != n) {
        width_ = width;
        height_ = height;
        stride_ = stride;
        cells_.assign(n, 0u);
    } else if (!empty()) {
        // Only the painted part needs clearing.
        for (int y = dirty_y0_; y <= dirty_y1_; ++y) {
            uint32_t* row = cells_.data() + static_cast<size_t>(y) * stride_;
            std::fill(row + dirty_x0_, row + dirty_x1_ + 1, 0u);
        }
    }
    dirty_x0_ = dirty_y0_ = INT32_MAX;
    dirty_x1_ = dirty_y1_ = INT32_MIN;
}

}  // namespace qel::viewer
