#include "json_text.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

namespace vesk {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kMaxNestingDepth = 128;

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

std::string position_text(std::string_view text, size_t offset) {
  auto before = text.substr(0, offset);
  auto line = 1 + std::count(before.begin(), before.end(), '\n');
  auto line_start = before.rfind('\n');
  auto column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Offset of the first bracket that opens a level deeper than the limit,
// outside strings; none when the text stays within it. Keeps the writer,
// which recurses per level, far from the end of the stack.
std::optional<size_t> too_deep_at(std::string_view text) {
  size_t depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNestingDepth)
        return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<nlohmann::json> parse_json_text(std::string_view text) {
  // The reader would skip a byte-order mark silently; the store format has none.
  if (text.starts_with(kByteOrderMark))
    return make_error("expected value at line 1 column 1");
  // The reader takes a NUL byte for the end of the input and would accept
  // "{}\0anything"; a raw NUL is valid nowhere in JSON text.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return make_error("control character U+0000 is not allowed" + position_text(text, nul));
  if (auto deep = too_deep_at(text))
    return make_error("recursion limit exceeded" + position_text(text, *deep));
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
