#pragma once
// The keep-out padding of a layer: how far every shape of the layer must be
// kept from anything a spacing rule relates it to.
#include <cstdint>

#include "ids/layer_id.hpp"
#include "tech/technology.hpp"

namespace qel::cache {

// The largest threshold among the enabled MinSpacing rules whose scope
// involves `layer` (an IntraLayer rule on it, or an InterLayer rule naming
// it on either side; layer and datatype compared), saturated to the signed
// 32-bit range; 0 when there is none.
int32_t spacing_padding(const tech::Technology& tech, ids::LayerId layer);

}  // namespace qel::cache
