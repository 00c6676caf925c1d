#include "lib/obs/static_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "lib/obs/static_file_path.h"

namespace vesk {
namespace {

// The file with every link resolved, when that still lies below the folder
// (itself resolved); a link that leads out of the folder is refused.
std::optional<std::filesystem::path> resolved_inside(const std::filesystem::path& folder,
                                                     const std::filesystem::path& file) {
  std::error_code error;
  auto root = std::filesystem::canonical(folder, error);
  if (error)
    return std::nullopt;
  auto real = std::filesystem::canonical(file, error);
  if (error)
    return std::nullopt;
  auto [root_end, real_rest] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (root_end != root.end() || real_rest == real.end())
    return std::nullopt;
  return real;
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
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

ObsAnswer static_file_answer(const std::filesystem::path& folder, std::string_view rest) {
  std::optional<std::filesystem::path> file = static_file_path(folder, rest);
  if (!file)
    return not_found_answer();
  std::optional<std::filesystem::path> real = resolved_inside(folder, *file);
  if (!real)
    return not_found_answer();
  std::optional<std::string> bytes = read_regular_file(*real);
  if (!bytes)
    return not_found_answer();
  return {200, std::string(static_content_type(file->filename().string())), std::move(*bytes),
          false};
}

}  // namespace vesk
