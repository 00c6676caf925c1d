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
  const std::string compact = compact_json(*value);
  for (const std::string& written : {compact, indented_json(*value)}) {
    auto again = parse_json_text(written);
    if (!again)
      return "the written form does not read back: " + again.error();
    if (compact_json(*again) != compact)
      return "the written form reads back as another value: " + written;
  }
  return {};
}

}  // namespace vesk::testing
