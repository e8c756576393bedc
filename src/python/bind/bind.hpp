#pragma once
// Everything a binding file needs: classes (class.hpp), enumerations
// (enum.hpp), module functions (function.hpp), unions (union.hpp), and
// through them the converters (convert.hpp), call matching (signature.hpp),
// access flags (borrow.hpp), owned references (ref.hpp) and the exception
// wall (error.hpp). Read the header comment of each for its part.
#include "bind/class.hpp"
#include "bind/enum.hpp"
#include "bind/function.hpp"
#include "bind/union.hpp"
