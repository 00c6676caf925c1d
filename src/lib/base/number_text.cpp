#include "lib/base/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vesk {
namespace {

std::string non_finite_text(double value) {
  if (std::isnan(value))
    return "NaN";
  return value < 0 ? "-inf" : "inf";
}

std::string to_text(double value, std::chars_format format) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  if (ec != std::errc{})
    return {};
  return std::string(buffer, end);
}

// "1e+16" -> "1e16", "1e-05" -> "1e-5".
std::string tidy_exponent(std::string text) {
  auto e = text.find('e');
  if (e == std::string::npos)
    return text;
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = !exponent.empty() && exponent[0] == '-';
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'))
    exponent.erase(0, 1);
  auto first = exponent.find_first_not_of('0');
  exponent = first == std::string::npos ? "0" : exponent.substr(first);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

}  // namespace

std::string format_scale(double value) {
  if (!std::isfinite(value))
    return non_finite_text(value);
  return to_text(value, std::chars_format::fixed);
}

std::string format_float_debug(double value) {
  if (!std::isfinite(value))
    return non_finite_text(value);
  double magnitude = std::fabs(value);
  if (magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4))
    return tidy_exponent(to_text(value, std::chars_format::scientific));
  std::string text = to_text(value, std::chars_format::fixed);
  if (text.find('.') == std::string::npos)
    text += ".0";
  return text;
}

std::string format_whole(double value) {
  if (!std::isfinite(value))
    return non_finite_text(value);
  double rounded = std::nearbyint(value);  // default mode: halves to even
  std::string digits = to_text(std::fabs(rounded), std::chars_format::fixed);
  return (std::signbit(rounded) ? "-" : "") + digits;
}

}  // namespace vesk
