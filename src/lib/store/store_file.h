// The store file `run_store.json`: the native mirror of the pages'
// configuration, read once at start into a `StartupConfig` and rewritten by
// the page command `save_config_store`.
//
//   StartupConfig config = load_startup_config(store_path_in(app.app_data_dir()), os.files, log);
//   Result<void> saved = save_config_store(state, config_json, os.credentials, os.files, log);
//
// Thread rules: main thread (set-up step and command bodies); the file has no
// lock of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/base/diag_log_fn.h"
#include "lib/base/result.h"
#include "lib/runtime/app_state.h"
#include "lib/runtime/credential_store.h"
#include "lib/runtime/file_system.h"

namespace vesk {

inline constexpr std::string_view kStoreFileName = "run_store.json";

struct StartupConfig {
  std::string dock_edge = "bottom";
  int32_t offset_y = 0;
  std::string target_monitor = "primary";
  bool ghost_mode = false;
  bool sleep_mode = false;
  bool walk_enabled = false;
  bool muted = true;
  bool hide_guests = false;
  bool operator==(const StartupConfig&) const = default;
};

StartupConfig default_startup_config();

// The store path rule: `run_store.json` in the application-data folder, or in
// the current folder "." when that folder cannot be named.
std::filesystem::path store_path_in(const std::optional<std::filesystem::path>& app_data_dir);

// Reads the eight start-up keys from the value under "config" of a parsed
// store file; every key that is absent or of another type gets its default.
StartupConfig startup_config_from_store(const nlohmann::json& store);

// Never fails: a missing or damaged file gives defaults. Clears what
// interrupted saves left, and keeps a damaged file aside (store_file_reader.h)
// so the next save cannot overwrite it.
StartupConfig load_startup_config(const std::filesystem::path& store_path, FileSystem& files,
                                  const DiagLogFn& log);

// The page command: applies the five on/off settings to the tray check items
// and the cells, then replaces the store file by {"config": <value>}. A
// sign-in record an older version left in the file is moved to the
// credential store first, and kept in the file when that fails. A damaged
// old file is kept aside before it is replaced.
Result<void> save_config_store(const AppState& state, std::string_view config_json,
                               CredentialStore& credentials, FileSystem& files,
                               const DiagLogFn& log);

}  // namespace vesk
