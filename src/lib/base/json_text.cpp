#include "lib/base/json_text.h"

#include <algorithm>
#include <cctype>

namespace vesk {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string position_text(std::string_view text, size_t offset) {
  auto before = text.substr(0, offset);
  auto line = 1 + std::count(before.begin(), before.end(), '\n');
  auto line_start = before.rfind('\n');
  auto column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// nlohmann quotes everything it read for the failing token ("last read:
// '...'"), blanks before it included; keep only its end.
std::string shortened_last_read(std::string_view description) {
  constexpr std::string_view kLastRead = "last read: '";
  constexpr size_t kShownBytes = 32;
  size_t start = description.find(kLastRead);
  if (start == std::string_view::npos)
    return std::string(description);
  start += kLastRead.size();
  size_t end = description.find("'; expected ", start);
  if (end == std::string_view::npos) {
    if (!description.ends_with('\''))
      return std::string(description);
    end = description.size() - 1;
  }
  if (end - start <= kShownBytes)
    return std::string(description);
  size_t cut = end - kShownBytes;
  while (cut < end && (static_cast<unsigned char>(description[cut]) & 0xC0) == 0x80)
    ++cut;  // not inside a UTF-8 sequence
  return std::string(description.substr(0, start)) + "..." + std::string(description.substr(cut));
}

// The program's form of a reader error: "<description> at line L column C".
// nlohmann's text is "[json.exception.<kind>.<id>] <message>", where a parse
// error's message reads "parse error at line L, column C: <description>";
// other errors (a number out of range) carry no position, so it is counted
// from the byte offset the reader stopped at. Plain string work, no regular
// expression: the text can hold a long piece of the input.
std::string reader_error_text(std::string_view what, std::string_view text, size_t offset) {
  if (auto bracket = what.find("] ");
      what.starts_with("[json.exception.") && bracket != std::string_view::npos)
    what.remove_prefix(bracket + 2);
  constexpr std::string_view kAtLine = "parse error at line ";
  constexpr std::string_view kColumn = ", column ";
  auto digits = [](std::string_view s) {
    size_t n = 0;
    while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n])))
      ++n;
    return n;
  };
  if (what.starts_with(kAtLine)) {
    std::string_view rest = what.substr(kAtLine.size());
    size_t line_digits = digits(rest);
    std::string_view line = rest.substr(0, line_digits);
    rest.remove_prefix(line_digits);
    if (line_digits > 0 && rest.starts_with(kColumn)) {
      rest.remove_prefix(kColumn.size());
      size_t column_digits = digits(rest);
      std::string_view column = rest.substr(0, column_digits);
      rest.remove_prefix(column_digits);
      if (column_digits > 0 && rest.starts_with(": ")) {
        rest.remove_prefix(2);
        return shortened_last_read(rest) + " at line " + std::string(line) + " column " +
               std::string(column);
      }
    }
  }
  return shortened_last_read(what) + position_text(text, std::min(offset, text.size()));
}

// The reader's own tree builder, told to report its first error instead of
// throwing it, so that every kind of error keeps the place it was found.
class TreeReader : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  TreeReader(nlohmann::json& value, std::string_view text)
      : json_sax_dom_parser(value, false), m_text(text) {}

  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& ex) {
    m_error = reader_error_text(ex.what(), m_text, position);
    return false;
  }

  const std::optional<std::string>& error() const { return m_error; }

 private:
  std::string_view m_text;
  std::optional<std::string> m_error;
};

// Offset of the first bracket that opens a level deeper than the limit,
// outside strings; none when the text stays within it.
std::optional<size_t> too_deep_at(std::string_view text, size_t depth_limit) {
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
      if (++depth > depth_limit)
        return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<nlohmann::json> parse_json_text(std::string_view text, size_t depth_limit) {
  // The reader would skip a byte-order mark silently; the store format has none.
  if (text.starts_with(kByteOrderMark))
    return make_error("expected value at line 1 column 1");
  // The reader takes a NUL byte for the end of the input and would accept
  // "{}\0anything"; a raw NUL is valid nowhere in JSON text.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return make_error("control character U+0000 is not allowed" + position_text(text, nul));
  if (auto deep = too_deep_at(text, depth_limit))
    return make_error("recursion limit exceeded" + position_text(text, *deep));
  nlohmann::json value;
  TreeReader reader(value, text);
  bool read = nlohmann::json::sax_parse(text.begin(), text.end(), &reader);
  if (reader.error())
    return make_error(*reader.error());
  if (!read)
    return make_error("the JSON text cannot be read" + position_text(text, 0));
  return value;
}

std::string too_deep_to_write_error(size_t depth_limit) {
  return "the JSON value nests deeper than " + std::to_string(depth_limit) + " levels";
}

Result<std::string> indented_json(const nlohmann::json& value) {
  if (!json_within_depth(value))
    return make_error(too_deep_to_write_error());
  return value.dump(2);
}

Result<std::string> compact_json(const nlohmann::json& value) {
  if (!json_within_depth(value))
    return make_error(too_deep_to_write_error());
  return value.dump();
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace vesk
