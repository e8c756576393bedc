/*
 * Builds the default style for a layer with no configured style and implements ViewConfig's
 * lookups. On a miss, get_or_create inserts that default, while find only reports the miss as
 * null.
 */
#include "viewer/style.hpp"

#include <fmt/format.h>

namespace qel::viewer {

LayerStyle default_layer_style(LayerId id) {
    const uint32_t n = id.layer;
    // Example: layer 3 gives colour (300 mod 255, 250, 260 mod 255) = (45, 250, 5), fully opaque.
    return LayerStyle{fmt::format("Layer {}:{}", id.layer, id.datatype),
                      LayerStyle::pack_color(static_cast<uint8_t>((100 * n) % 255),
                                             static_cast<uint8_t>((50 * n + 100) % 255),
                                             static_cast<uint8_t>((20 * n + 200) % 255), 255),
                      true, tech::FillStyle::Solid};
}

LayerStyle& ViewConfig::get_or_create(LayerId id) {
    auto it = styles_.find(id);
    // emplace runs only on a miss, so an existing style is never replaced. The returned reference
    // stays valid across later inserts because std::map does not move its nodes.
    if (it == styles_.end()) it = styles_.emplace(id, default_layer_style(id)).first;
    return it->second;
}

const LayerStyle* ViewConfig::find(LayerId id) const {
    auto it = styles_.find(id);
    return it == styles_.end() ? nullptr : &it->second;
}

LayerStyle* ViewConfig::find(LayerId id) {
    auto it = styles_.find(id);
    return it == styles_.end() ? nullptr : &it->second;
}

}  // namespace qel::viewer
