// JSON text as the native side reads and writes it: one value with optional
// white space around it and nothing after it (no byte-order mark), written
// with object keys in ascending byte order, indented by two blanks for the
// store file and compact for replies and the credential blob.
//
// Arrays and objects nest at most `kJsonDepthLimit` levels deep, in what is
// read and in what is written: the reader refuses deeper text before it
// builds anything, and the writers, which walk a value level by level on the
// stack, refuse a deeper value instead of running out of stack.
//
//   auto value = parse_json_text(R"({"b":1,"a":2})");
//   auto text = compact_json(*value);  // {"a":2,"b":1}
//
// Thread rules: any thread; pure functions.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/base/result.h"

namespace vesk {

// The deepest nesting of arrays and objects the native side reads or writes
// (`[]` is one level, `[[]]` two).
inline constexpr size_t kJsonDepthLimit = 128;

// The value, or the reader's description of the fault followed by
// " at line <n> column <n>". Nesting deeper than `depth_limit` levels is
// refused ("recursion limit exceeded at line 1 column 129"); a caller that
// places the value inside a container of its own passes one level less.
Result<nlohmann::json> parse_json_text(std::string_view text, size_t depth_limit = kJsonDepthLimit);

// Whether `value` nests at most `depth_limit` levels; looks at every element
// once, without recursion.
template <class Json>
bool json_within_depth(const Json& value, size_t depth_limit = kJsonDepthLimit) {
  std::vector<std::pair<const Json*, size_t>> open{{&value, 0}};
  while (!open.empty()) {
    auto [current, depth] = open.back();
    open.pop_back();
    if (!current->is_structured())
      continue;
    if (++depth > depth_limit)
      return false;
    for (const auto& element : *current)
      open.emplace_back(&element, depth);
  }
  return true;
}

// The refusal of the writers for a value nested too deep.
std::string too_deep_to_write_error(size_t depth_limit = kJsonDepthLimit);

// The written forms; an error for a value nested deeper than the limit.
Result<std::string> indented_json(const nlohmann::json& value);
Result<std::string> compact_json(const nlohmann::json& value);

// A path from UTF-8 text (the narrow path constructor is not UTF-8 on Windows).
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace vesk
