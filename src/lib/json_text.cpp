#include "json_text.h"

#include <fstream>
#include <iterator>
#include <regex>

namespace vesk {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// nlohmann reports "[json.exception.parse_error.101] parse error at line L,
// column C: <description>"; the program's form is "<description> at line L
// column C".
std::string reader_error_text(const nlohmann::json::parse_error& error) {
  static const std::regex form(R"(at line (\d+), column (\d+): (.*)$)");
  std::string what = error.what();
  std::smatch match;
  if (std::regex_search(what, match, form))
    return match[3].str() + " at line " + match[1].str() + " column " + match[2].str();
  return what;
}

}  // namespace

Result<nlohmann::json> parse_json_text(std::string_view text) {
  // The reader would skip a byte-order mark silently; the store format has none.
  if (text.starts_with(kByteOrderMark))
    return make_error("expected value at line 1 column 1");
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& error) {
    return make_error(reader_error_text(error));
  }
}

std::string indented_json(const nlohmann::json& value) {
  return value.dump(2);
}

std::string compact_json(const nlohmann::json& value) {
  return value.dump();
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
      return std::nullopt;
    return bytes;
  } catch (const std::exception&) {
    // A read error inside the stream buffer (a folder, a vanished share).
    return std::nullopt;
  }
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace vesk
