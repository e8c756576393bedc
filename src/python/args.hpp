#pragma once
// Parameter kinds shared by several classes and functions.
//
// LayerArg: a layer given as a LayerId or by name (str); names are resolved
// through a technology by the method that takes it. When neither fits:
//   failed to extract enum LayerArg ('Id | Name')
//   - variant Id (LayerArg::Id): 'int' object cannot be converted to 'LayerId'
//   - variant Name (LayerArg::Name): 'int' object cannot be converted to 'str'
//
// GapArg (bound with the Gap class): a Gap, or a bare int meaning a
// box-measured gap of that many DBU. Declare it next to Gap as
//   using GapArg = bind::Union<GapArgTag, <Gap's held type>, int32_t>;
// so its errors read "failed to extract enum GapArg ('Gap | Int')" with the
// lines "- variant Gap (GapArg::Gap): ..." and "- variant Int (GapArg::Int): ...".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bind/union.hpp"
#include "ids/layer_id.hpp"

namespace qel::python {

struct LayerArgTag {
    static constexpr std::string_view name = "LayerArg";
    static constexpr std::array<std::string_view, 2> kinds = {"Id", "Name"};
};
using LayerArg = bind::Union<LayerArgTag, ids::LayerId, std::string>;

struct GapArgTag {
    static constexpr std::string_view name = "GapArg";
    static constexpr std::array<std::string_view, 2> kinds = {"Gap", "Int"};
};

}  // namespace qel::python
