// JSON text as the native side reads and writes it: one value with optional
// white space around it and nothing after it (no byte-order mark), written
// with object keys in ascending byte order, indented by two blanks for the
// store file and compact for replies and the credential blob.
//
//   auto value = parse_json_text(R"({"b":1,"a":2})");
//   std::string text = compact_json(*value);  // {"a":2,"b":1}
//
// Thread rules: any thread; pure functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/base/result.h"

namespace vesk {

// The value, or the reader's description of the fault followed by
// " at line <n> column <n>". Nesting deeper than 128 levels is refused.
Result<nlohmann::json> parse_json_text(std::string_view text);

std::string indented_json(const nlohmann::json& value);
std::string compact_json(const nlohmann::json& value);

// A path from UTF-8 text (the narrow path constructor is not UTF-8 on Windows).
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace vesk
