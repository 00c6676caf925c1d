// The store file `run_store.json`: the native mirror of the pages'
// configuration, read once at start into a `StartupConfig` and rewritten by
// the page command `save_config_store`.
//
//   StartupRead start = read_startup_config(store_path_in(app.app_data_dir()), os.files, log);
//   auto config = parse_config_json(config_json);       // save_config_store:
//   apply_config_flags(state, *config);                 //   on the main thread,
//   auto saved = write_config_store(state, *config, os.credentials, os.files, log);  // in order
//
// Thread rules: `read_startup_config` in the set-up step on the main thread,
// before any command runs; `apply_config_flags` on the main thread, where
// the tray and the other switches act; the file work of the commands on the
// in-order thread, one at a time (debug builds check all three;
// thread_role.h). The file has no lock of its own: the in-order thread is
// its only writer.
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
  // Each switch on or off as its key says (sound: not `muted`); the
  // autostart entry is no part of the configuration and stays off here.
  PerSwitch<bool> switches = default_switch_states();
  bool operator==(const StartupConfig&) const = default;
};

StartupConfig default_startup_config();

// The store path rule: `run_store.json` in the application-data folder, or in
// the current folder "." when that folder cannot be named.
std::filesystem::path store_path_in(const std::optional<std::filesystem::path>& app_data_dir);

// Reads the start-up keys (the layout's three and the switches' keys) from
// the value under "config" of a parsed store file; every key that is absent
// or of another type gets its default.
StartupConfig startup_config_from_store(const nlohmann::json& store);

// The start-up configuration, and why the store file could not be read when
// it is there but was not read (the set-up step puts that into
// `AppState::store_read_error`).
struct StartupRead {
  StartupConfig config;
  std::optional<std::string> store_read_error;
};

// Never fails: a missing, unreadable or damaged file gives defaults. Clears
// what interrupted saves left, and keeps a damaged file aside
// (store_file_reader.h) so the next save cannot overwrite it; an unreadable
// one is left as it is.
StartupRead read_startup_config(const std::filesystem::path& store_path, FileSystem& files,
                                const DiagLogFn& log);
StartupConfig load_startup_config(const std::filesystem::path& store_path, FileSystem& files,
                                  const DiagLogFn& log);

// The page command `save_config_store` in its two halves, which the command
// table runs on two threads: `apply_config_flags` where the user's other
// switches act (so that the last thing the user did wins),
// `write_config_store` where the files are written.
//
// `configJson` read as one JSON value, one level less deep than the limit
// (it goes inside the file's object); the reader's error text otherwise.
Result<nlohmann::json> parse_config_json(std::string_view config_json);
// Sets the tray check items and the cells of the switches whose keys the
// value holds as true or false.
void apply_config_flags(const AppState& state, const nlohmann::json& config);
// Replaces the store file by {"config": <value>}. A sign-in record an older
// version left in the file is moved to the credential store first, and kept
// in the file when that fails. A damaged old file is kept aside before it is
// replaced. A file that is there but cannot be read now, or could not be
// read at start and has not been read since, is left as it is: the reply is
// "run_store.json wird nicht überschrieben, weil es nicht gelesen werden
// konnte: " and the cause. Settings larger than a store file may be are not
// written. Every save that fails writes a line to the log.
Result<void> write_config_store(const AppState& state, const nlohmann::json& config,
                                CredentialStore& credentials, FileSystem& files,
                                const DiagLogFn& log);
// All three in one go, where no thread holds the two roles (tests, tools).
Result<void> save_config_store(const AppState& state, std::string_view config_json,
                               CredentialStore& credentials, FileSystem& files,
                               const DiagLogFn& log);

inline constexpr std::string_view kStoreKeptPrefix =
    "run_store.json wird nicht überschrieben, weil es nicht gelesen werden konnte: ";
// The reply to a save whose file would be larger than a store file may be
// (store_file_reader.h), followed by that bound in bytes.
inline constexpr std::string_view kStoreTooLargePrefix =
    "run_store.json wird nicht gespeichert: die Einstellungen sind größer als ";

// Writes "STORE <file name> not saved (<error>)" for a save that failed.
void log_failed_save(const DiagLogFn& log, const std::filesystem::path& store_path,
                     std::string_view error);

// Notes that a command has read the whole store file (or found none): from
// now on saves may replace it.
void note_store_file_read(const AppState& state);

}  // namespace vesk
