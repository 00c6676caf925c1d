// Reading the store file so that the user's settings are never lost. Only a
// file that was read whole and does not parse, or that is larger than any
// store file the program writes, is damaged: it is moved aside
// to "<name>.bad-<unix seconds>" in its folder (the three kept last are
// left, the one just kept always among them), so the next save starts a
// fresh file instead of overwriting the old settings. A file that is there
// but cannot be read (no access, too many open files, an input/output error,
// a link that is not followed), and a damaged one that cannot be moved aside,
// is left exactly as it is; the caller decides what a save may do then. Each
// case writes one diagnostic line.
//
//   StoreFileRead store = read_store_file(store_path, files, log);
//   if (store.found == StoreFileFound::Read) use(store.value);
//
// Thread rules: the set-up step on the main thread, before any command runs;
// then the commands on the in-order thread (os.h), one at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/base/diag_log_fn.h"
#include "lib/base/result.h"
#include "lib/runtime/file_system.h"

namespace vesk {

inline constexpr std::string_view kBadStoreInfix = ".bad-";
inline constexpr size_t kKeptBadStoreFiles = 3;

// The most a store file may hold. The program writes the pages' settings
// (about 1 KB; about 1.3 KB with a sign-in record an older version left); a
// file a thousand times larger is none of its own, and reading it whole
// would hold up the start. Saves never write more.
inline constexpr uint64_t kStoreFileMaxBytes = 1024 * 1024;

enum class StoreFileFound { Missing = 1, Read, Damaged, Unreadable };

struct StoreFileRead {
  StoreFileFound found = StoreFileFound::Missing;
  nlohmann::json value;  // Read: the parsed file
  std::string error;     // Damaged, Unreadable: why
};

// Reads and parses the file; a damaged one is kept aside, an unreadable one
// (or a damaged one that cannot be kept aside) left in place.
StoreFileRead read_store_file(const std::filesystem::path& store_path, FileSystem& files,
                              const DiagLogFn& log);

// Moves the damaged file at `store_path` (through a link that the file
// system follows: the file it leads to) aside as "<name>.bad-<now_seconds>", or "-2", "-3", ...
// after it when that name is taken, and marks it with the time it was kept. Then removes the
// files kept longest ago (by that mark, not by the seconds in their names, which a clock set
// wrong makes up) until kKeptBadStoreFiles are left; the file just kept is never removed.
// Writes one line naming `reason` (its first 200 bytes), where the file went and what was
// removed; a failed move is logged too. Returns where the file went, or why it stayed.
Result<std::filesystem::path> keep_bad_store_file(const std::filesystem::path& store_path,
                                                  std::string_view reason, int64_t now_seconds,
                                                  const DiagLogFn& log);

}  // namespace vesk
