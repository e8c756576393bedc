#include "library/layer.hpp"
