// Where the shell keeps per-user data and where the program's resources lie.
//
//   auto data = user_data_dir(getenv("XDG_DATA_HOME"), getenv("HOME"), kAppIdentifier);
//   // e.g. /home/ana/.local/share/com.vesklumolumo.pet
//
// Any thread (pure, apart from `executable_dir`, which reads /proc).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk {

// `$XDG_DATA_HOME/<identifier>` when XDG_DATA_HOME is an absolute path,
// otherwise `$HOME/.local/share/<identifier>` when HOME is an absolute path;
// none when neither names a folder. Null pointers stand for unset variables.
std::optional<std::filesystem::path> user_data_dir(const char* xdg_data_home, const char* home,
                                                   std::string_view identifier);

// The same rule for the cache folder: XDG_CACHE_HOME, default `~/.cache`.
std::optional<std::filesystem::path> user_cache_dir(const char* xdg_cache_home, const char* home,
                                                    std::string_view identifier);

// The folder that holds the running executable; none when it cannot be read.
std::optional<std::filesystem::path> executable_dir();

}  // namespace vesk
