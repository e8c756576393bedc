#pragma once
// A placement of a child cell inside a parent cell.
#include <string>

#include "geo/translate.hpp"
#include "ids/cell_id.hpp"

namespace qel::library {

struct Instance {
    std::string name;
    ids::CellId cell_id;
    geo::Translate translate;

    friend bool operator==(const Instance&, const Instance&) = default;
};

}  // namespace qel::library
