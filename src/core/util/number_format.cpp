/*
 * Turns doubles into decimal text for reports and debug output without losing round-trip
 * precision. Every finite nonzero value starts from the shortest round-trip scientific digits that
 * std::to_chars produces. Those digits are then either laid out positionally or kept in exponent
 * form. NaN and infinities print as NaN, inf and -inf.
 */
#include "util/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace qel::util {
namespace {

// The exponent is the one parsed after the 'e', so value = d1.d2d3… × 10^exponent; 1234.5 gives
// digits 12345 with exponent 3.
struct Digits {
    bool negative = false;
    std::string digits;  // significant digits, no leading zeros
    int exponent = 0;    // value = 0.d1d2d3... * 10^(exponent)... see below
};

// Shortest round-trip digits in scientific form d.ddd e X.
Digits shortest_digits(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    Digits d;
    size_t i = 0;
    if (s[i] == '-') {
        d.negative = true;
        ++i;
    }
    size_t e = s.find('e');
    for (size_t k = i; k < e; ++k)
        if (s[k] != '.') d.digits.push_back(s[k]);
    d.exponent = std::atoi(s.c_str() + e + 1);  // value = d1.d2d3... * 10^exponent
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::string special(double v) {
    if (std::isnan(v)) return "NaN";
    return v < 0 ? "-inf" : "inf";
}

std::string positional(const Digits& d) {
    std::string out = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    // Example: digits 125 with exponent -3 give point -2 and print 0.00125; with exponent 4 they
    // give point 5 and print 12500; with exponent 0 they print 1.25.
    const int point = d.exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += d.digits;
    } else if (point >= n) {
        out += d.digits;
        out.append(static_cast<size_t>(point - n), '0');
    } else {
        out += d.digits.substr(0, static_cast<size_t>(point));
        out += '.';
        out += d.digits.substr(static_cast<size_t>(point));
    }
    return out;
}

}  // namespace

std::string shortest_decimal(double v) {
    if (!std::isfinite(v)) return special(v);
    if (v == 0.0) return std::signbit(v) ? "-0" : "0";
    // Never switches to exponent form, so 1e20 prints as a 1 followed by twenty zeros.
    return positional(shortest_digits(v));
}

std::string no_decimals(double v) {
    if (!std::isfinite(v)) return special(v);
    return fmt::format("{:.0f}", v);
}

std::string debug_float(double v) {
    if (!std::isfinite(v)) return special(v);
    if (v == 0.0) return std::signbit(v) ? "-0.0" : "0.0";
    const double mag = std::fabs(v);
    Digits d = shortest_digits(v);
    // Outside this range the exponent form is used: 0.000015 prints 1.5e-5, with no padding and no
    // plus sign on the exponent.
    if (mag < 1e-4 || mag >= 1e16) {
        std::string out = d.negative ? "-" : "";
        out += d.digits.substr(0, 1);
        if (d.digits.size() > 1) {
            out += '.';
            out += d.digits.substr(1);
        }
        out += 'e';
        out += std::to_string(d.exponent);
        return out;
    }
    std::string out = positional(d);
    // A whole value gains ".0", so 42 prints "42.0".
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace qel::util
