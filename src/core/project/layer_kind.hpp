#pragma once
// What a layer is: the cut layer of a via between two other layers, or a
// layer with a named function (metal, poly, cut, ... as the technology file
// writes it).
#include <string>
#include <utility>
#include <variant>

#include "library/layer_id.hpp"

namespace qel::project {

struct LayerKind {
    struct Via {
        library::LayerId bottom;
        library::LayerId top;
        friend bool operator==(const Via&, const Via&) = default;
    };
    struct Function {
        std::string function;
        friend bool operator==(const Function&, const Function&) = default;
    };

    std::variant<Via, Function> value;

    static LayerKind make_via(library::LayerId bottom, library::LayerId top) { return {Via{bottom, top}}; }
    static LayerKind make_function(std::string function) { return {Function{std::move(function)}}; }

    bool is_via() const { return std::holds_alternative<Via>(value); }
    const Via* via() const { return std::get_if<Via>(&value); }
    const Function* function() const { return std::get_if<Function>(&value); }

    friend bool operator==(const LayerKind&, const LayerKind&) = default;
};

}  // namespace qel::project
