#pragma once
// Pictures of a cell without a window: the hierarchy under a cell painted
// by the viewer's own canvas code (styles from the technology, fill
// patterns, shapes of a few pixels as pixels, DRC markers and halos) into
// an SVG document or a PNG image.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "design/design.hpp"
#include "geo/aabb.hpp"
#include "ids/cell_id.hpp"
#include "ids/layer_id.hpp"
#include "rules/drc_result.hpp"
#include "tech/layer_style.hpp"
#include "viewer/painter.hpp"

namespace qel::viewer {

// Pictures are at most this many pixels a side, and this many in all
// (the canvas keeps a few buffers of 4 bytes a pixel).
inline constexpr int kMaxPictureSide = 16384;
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;
// The canvas background of the viewer's dark theme.
inline constexpr Color kPictureBackground = Color::rgb(15, 15, 15);

struct PictureOptions {
    int width = 800;
    int height = 600;
    // The world box to show, in DBU (fitted into the picture, centred);
    // absent: every drawn shape and the cell's rule-grown box, with 5% of
    // the larger side around them.
    std::optional<geo::AABB> window;
    // Violations drawn as markers, with the technology's halos.
    std::optional<rules::DrcResult> drc;
    // Styles that replace the technology's (or the default) for these layers.
    std::vector<std::pair<ids::LayerId, tech::LayerStyle>> styles;
    // When present, only these layers are drawn.
    std::optional<std::vector<ids::LayerId>> only_layers;
};

// Paints the picture of `top` (a cell of the design's library) through
// `painter`, which has the options' size. Nothing is painted for a cell
// the library lacks.
void paint_picture(design::Design design, ids::CellId top, const PictureOptions& options, Painter& painter);

std::string render_svg(design::Design design, ids::CellId top, const PictureOptions& options);
std::vector<uint8_t> render_png(design::Design design, ids::CellId top, const PictureOptions& options);

}  // namespace qel::viewer
