/*
 * Rejected input must report its line; accepted input is written compact and indented, and each
 * form must parse back to the same compact text.
 */
#include "json_text_check.h"

#include "lib/base/json_text.h"

namespace vesk::testing {

std::string json_text_fault(std::string_view text) {
  auto value = parse_json_text(text);
  if (!value) {
    if (value.error().find(" at line ") == std::string::npos)
      return "error without its place: " + value.error();
    return {};
  }
  auto compact = compact_json(*value);
  auto indented = indented_json(*value);
  if (!compact || !indented)
    return "a value that was read cannot be written: " + (compact ? indented : compact).error();
  // Both forms are compared by their compact writing, so the indented form's spacing does not
  // count.
  for (const std::string& written : {*compact, *indented}) {
    auto again = parse_json_text(written);
    if (!again)
      return "the written form does not read back: " + again.error();
    if (compact_json(*again).value() != *compact)
      return "the written form reads back as another value: " + written;
  }
  return {};
}

}  // namespace vesk::testing
