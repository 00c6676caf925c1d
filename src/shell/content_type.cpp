#include "content_type.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vesk {
namespace {

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr TypeByExtension kTypes[] = {
    {"html", "text/html"},        {"htm", "text/html"},    {"js", "text/javascript"},
    {"mjs", "text/javascript"},   {"css", "text/css"},     {"json", "application/json"},
    {"map", "application/json"},  {"png", "image/png"},    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},     {"ico", "image/x-icon"}, {"woff", "font/woff"},
    {"woff2", "font/woff2"},      {"ttf", "font/ttf"},     {"otf", "font/otf"},
    {"wasm", "application/wasm"}, {"txt", "text/plain"},   {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},         {"wav", "audio/wav"},
};

}  // namespace

std::string_view content_type_for_path(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size())
    return "application/octet-stream";
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const TypeByExtension& t : kTypes) {
    if (t.extension == extension)
      return t.type;
  }
  return "application/octet-stream";
}

}  // namespace vesk
