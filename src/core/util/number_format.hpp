#pragma once
// The number forms every printed text uses.
#include <string>

namespace qel::util {

// Fewest digits that read back to the same double, always positional
// ("0.0005", "0.1", "100000000000000000000", never "5e-4"). Whole numbers
// carry no fraction ("3"). NaN and infinities print as "NaN", "inf", "-inf".
std::string shortest_decimal(double v);

// The diagnostic (debug) form: like shortest_decimal but whole numbers get
// ".0" ("3.0"), and exponent form ("1e-7", "1.5e16") is used when the
// magnitude is below 1e-4 or at least 1e16 (zero excepted).
std::string debug_float(double v);

// Rounded to a whole number and printed without a fraction ("{:.0}"):
// halves go to the even neighbour, as exact decimal rounding does (0.5 ->
// "0", 1.5 -> "2"); -0.4 prints "-0". NaN and infinities as above.
std::string no_decimals(double v);

}  // namespace qel::util
