#pragma once
// Which layers a design rule concerns: one layer, or an ordered pair. For
// spacing the pair must keep apart; for enclosure `layer` is the enclosing
// (outer) layer and `other` the enclosed (inner) one.
#include <cstdint>
#include <optional>
#include <string>

#include "ids/layer_id.hpp"

namespace qel::rules {

class RuleScope {
public:
    using LayerId = ids::LayerId;
    enum class Tag : uint8_t { IntraLayer = 0, InterLayer = 1 };

    static constexpr RuleScope intra_layer(LayerId layer) { return {Tag::IntraLayer, layer, {}}; }
    static constexpr RuleScope inter_layer(LayerId layer, LayerId other) { return {Tag::InterLayer, layer, other}; }

    constexpr Tag tag() const { return tag_; }
    constexpr bool is_inter_layer() const { return tag_ == Tag::InterLayer; }
    // The primary layer: the IntraLayer layer, or the InterLayer `layer`.
    constexpr LayerId layer() const { return layer_; }
    // The InterLayer `other`; absent for IntraLayer.
    constexpr std::optional<LayerId> other() const {
        return is_inter_layer() ? std::optional<LayerId>(other_) : std::nullopt;
    }
    // True when the scope names `id` (as primary or other layer); both the
    // layer number and the datatype must match.
    constexpr bool involves(LayerId id) const { return layer_ == id || (is_inter_layer() && other_ == id); }

    // "IntraLayer(LayerId { layer: 1, datatype: 0 })" or
    // "InterLayer { layer: LayerId { ... }, other: LayerId { ... } }".
    std::string debug_string() const;

    friend constexpr bool operator==(const RuleScope&, const RuleScope&) = default;

private:
    constexpr RuleScope(Tag tag, LayerId layer, LayerId other) : tag_(tag), layer_(layer), other_(other) {}
    Tag tag_;
    LayerId layer_;
    LayerId other_;  // {0, 0} and ignored for IntraLayer
};

}  // namespace qel::rules
