#include "lib/runtime/file_system.h"

#include <string>
#include <system_error>

namespace vesk {

std::string too_large_error(uint64_t max_bytes) {
  return "more than " + std::to_string(max_bytes) + " bytes";
}

std::filesystem::path link_target_of(std::filesystem::path path) {
  constexpr int kMaxLinks = 40;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::is_symlink(status))
      return path;
    auto target = std::filesystem::read_symlink(path, error);
    if (error)
      return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

std::vector<std::filesystem::path> entries_in(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder,
                                         error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    entries.push_back(it->path());
  return entries;
}

}  // namespace vesk
