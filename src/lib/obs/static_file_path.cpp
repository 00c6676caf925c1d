#include "lib/obs/static_file_path.h"

#include <array>
#include <string>
#include <utility>

namespace vesk {
namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_drive(std::string_view part) {
  return part.size() >= 2 && is_ascii_letter(part[0]) && part[1] == ':';
}

}  // namespace

std::optional<std::filesystem::path> static_file_path(const std::filesystem::path& folder,
                                                      std::string_view rest) {
  if (!rest.empty() && is_separator(rest.front()))
    return std::nullopt;
  std::filesystem::path target = folder;
  bool first = true;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !is_separator(rest[end]))
      ++end;
    std::string_view part = rest.substr(start, end - start);
    start = end + 1;
    if (part.empty())
      continue;
    bool was_first = std::exchange(first, false);
    if (is_drive(part) || part == "..")
      return std::nullopt;
    if (part == ".") {
      if (was_first)
        return std::nullopt;
      continue;
    }
    target /= std::filesystem::path(std::u8string(part.begin(), part.end()));
  }
  return target;
}

std::string_view static_content_type(std::string_view file_name) {
  size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos)
    file_name.remove_prefix(slash + 1);
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return "application/octet-stream";
  std::string_view extension = file_name.substr(dot + 1);
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypes{{
      {"js", "application/javascript; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml; charset=utf-8"},
      {"png", "image/png"},
  }};
  for (const auto& [known, type] : kTypes) {
    if (extension == known)
      return type;
  }
  return "application/octet-stream";
}

}  // namespace vesk
