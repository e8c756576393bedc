#pragma once
// The layer styles the canvas paints with, by layer id. Layers the
// technology does not define get a default style derived from the layer
// number. The map only grows.
#include <map>

#include "ids/layer_id.hpp"
#include "tech/layer_style.hpp"

namespace qel::viewer {

using ids::LayerId;
using tech::LayerStyle;

// (layer, datatype) order: the order of the layer panel.
struct LayerIdLess {
    bool operator()(const LayerId& a, const LayerId& b) const {
        return a.layer != b.layer ? a.layer < b.layer : a.datatype < b.datatype;
    }
};

// "Layer {n}:{d}", colour ((100 n) mod 255, (50 n + 100) mod 255,
// (20 n + 200) mod 255, 255), visible, Solid.
LayerStyle default_layer_style(LayerId id);

class ViewConfig {
public:
    using Map = std::map<LayerId, LayerStyle, LayerIdLess>;

    // The layer's style, inserting the default style first when it has none.
    LayerStyle& get_or_create(LayerId id);
    const LayerStyle* find(LayerId id) const;
    LayerStyle* find(LayerId id);
    // Inserts `style` unless the layer already has one.
    void insert_if_missing(LayerId id, LayerStyle style) { styles_.try_emplace(id, std::move(style)); }

    const Map& styles() const { return styles_; }
    Map& styles() { return styles_; }

private:
    Map styles_;
};

}  // namespace qel::viewer
