// Reading the store file so that a damaged one is never lost: a file that
// is there but cannot be read or parsed is moved aside to
// "<name>.bad-<unix seconds>" in its folder (the newest three are kept), and
// one diagnostic line says so. The next save then starts a fresh file
// instead of overwriting the user's old settings.
//
//   std::optional<nlohmann::json> store = read_store_file(store_path, files, log);
//   if (!store) ...  // missing, or damaged and now kept aside
//
// Thread rules: main thread (set-up step and command bodies).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/base/diag_log_fn.h"
#include "lib/runtime/file_system.h"

namespace vesk {

inline constexpr std::string_view kBadStoreInfix = ".bad-";
inline constexpr size_t kKeptBadStoreFiles = 3;

// The parsed file, or none when it is missing or damaged (then kept aside).
std::optional<nlohmann::json> read_store_file(const std::filesystem::path& store_path,
                                              FileSystem& files, const DiagLogFn& log);

// Moves the damaged file at `store_path` (through a link: the file it leads
// to) aside as "<name>.bad-<now_seconds>", or "-2", "-3", ... after it when
// that name is taken, and removes all but the newest kept files. Writes one
// line naming `reason` (its first 200 bytes); a failed move is logged too.
void keep_bad_store_file(const std::filesystem::path& store_path, std::string_view reason,
                         int64_t now_seconds, const DiagLogFn& log);

}  // namespace vesk
