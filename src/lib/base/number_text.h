// Number texts of the overlay's log lines and error texts.
//
//   format_scale(1.25)      -> "1.25"  (shortest, no exponent, whole values bare)
//   format_float_debug(1.0) -> "1.0"   (at least one fraction digit; 1e16, 1e-5)
//   format_whole(2.5)       -> "2"     (nearest, halves to even; "-0" below zero)
//
// Thread rules: pure functions, any thread.
#pragma once

#include <string>

namespace vesk {

// Shortest text that reads back as the same number, never in exponent form,
// without a fraction when the value is whole.
std::string format_scale(double value);
// Shortest text with at least one digit after the point; magnitudes from
// 1e16 up and non-zero ones below 1e-4 in exponent form ("1e16", "1e-5").
std::string format_float_debug(double value);
// Rounded to a whole number (halves to the even neighbour), plain decimal,
// with a minus sign for every negative value, also one that rounds to zero.
std::string format_whole(double value);

}  // namespace vesk
