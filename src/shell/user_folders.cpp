#include "user_folders.h"

#include <system_error>

namespace vesk {
namespace {

bool names_absolute_folder(const char* value) {
  return value && value[0] != '\0' && std::filesystem::path(value).is_absolute();
}

std::optional<std::filesystem::path> xdg_dir(const char* xdg_value, const char* home,
                                             const char* home_relative,
                                             std::string_view identifier) {
  if (identifier.empty())
    return std::nullopt;
  if (names_absolute_folder(xdg_value))
    return std::filesystem::path(xdg_value) / identifier;
  if (names_absolute_folder(home))
    return std::filesystem::path(home) / home_relative / identifier;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir(const char* xdg_data_home, const char* home,
                                                   std::string_view identifier) {
  return xdg_dir(xdg_data_home, home, ".local/share", identifier);
}

std::optional<std::filesystem::path> user_cache_dir(const char* xdg_cache_home, const char* home,
                                                    std::string_view identifier) {
  return xdg_dir(xdg_cache_home, home, ".cache", identifier);
}

std::optional<std::filesystem::path> executable_dir() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !exe.has_parent_path())
    return std::nullopt;
  return exe.parent_path();
}

}  // namespace vesk
