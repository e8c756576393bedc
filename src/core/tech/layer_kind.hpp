#pragma once
// What a layer is: the cut layer of a via between two other layers, or a
// layer with a named function (metal, poly, cut, ... as the technology file
// writes it).
#include <string>
#include <utility>
#include <variant>

#include "ids/layer_id.hpp"

namespace qel::tech {

struct LayerKind {
    struct Via {
        ids::LayerId bottom;
        ids::LayerId top;
        friend bool operator==(const Via&, const Via&) = default;
    };
    struct Function {
        std::string function;
        friend bool operator==(const Function&, const Function&) = default;
    };

    std::variant<Via, Function> value;

    static LayerKind make_via(ids::LayerId bottom, ids::LayerId top) { return {Via{bottom, top}}; }
    static LayerKind make_function(std::string function) { return {Function{std::move(function)}}; }

    bool is_via() const { return std::holds_alternative<Via>(value); }
    const Via* via() const { return std::get_if<Via>(&value); }
    const Function* function() const { return std::get_if<Function>(&value); }

    friend bool operator==(const LayerKind&, const LayerKind&) = default;
};

}  // namespace qel::tech
