#include "static_files.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "obs_request.h"
#include "static_file_path.h"

namespace vesk {
namespace {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || error)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return bytes;
}

}  // namespace

void serve_static_file(httplib::Response& res, const std::filesystem::path& folder,
                       std::string_view rest) {
  std::optional<std::filesystem::path> file = static_file_path(folder, rest);
  if (!file) {
    set_not_found(res);
    return;
  }
  std::optional<std::string> bytes = read_whole_file(*file);
  if (!bytes) {
    set_not_found(res);
    return;
  }
  set_answer(res, 200, std::move(*bytes), static_content_type(file->filename().string()));
}

}  // namespace vesk
