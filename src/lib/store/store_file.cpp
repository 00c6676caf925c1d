#include "lib/store/store_file.h"

#include <limits>

#include "lib/base/json_text.h"
#include "lib/base/thread_role.h"
#include "lib/runtime/shell.h"
#include "lib/runtime/tray_switches.h"
#include "lib/store/sign_in_credential.h"
#include "lib/store/store_file_reader.h"

namespace vesk {
namespace {

std::string text_or(const nlohmann::json& config, const char* key, std::string fallback) {
  auto it = config.find(key);
  if (it != config.end() && it->is_string())
    return it->get<std::string>();
  return fallback;
}

bool bool_or(const nlohmann::json& config, std::string_view key, bool fallback) {
  auto it = config.find(key);
  if (it != config.end() && it->is_boolean())
    return it->get<bool>();
  return fallback;
}

// An integer in the signed 64-bit range keeps its low 32 bits as a two's
// complement value; fractions, exponents, larger integers and non-numbers
// read as 0.
int32_t narrowed_offset(const nlohmann::json& config) {
  auto it = config.find("offsetY");
  if (it == config.end())
    return 0;
  uint64_t bits = 0;
  if (it->is_number_unsigned()) {
    bits = it->get<uint64_t>();
    if (bits > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return 0;
  } else if (it->is_number_integer()) {
    bits = static_cast<uint64_t>(it->get<int64_t>());
  } else {
    return 0;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(bits & 0xFFFFFFFFu));
}

void apply_flag(const nlohmann::json& config, const TraySwitch& row,
                const std::shared_ptr<TrayCheckItem>& item, const SharedCell<bool>& cell) {
  auto it = config.find(row.config_key);
  if (it == config.end() || !it->is_boolean())
    return;
  bool on = switch_on_for(row, it->get<bool>());
  if (item)
    (void)item->set_checked(on ? CheckMark::Checked : CheckMark::Unchecked);
  if (cell)
    cell->set(on);
}

}  // namespace

StartupConfig default_startup_config() {
  return StartupConfig{};
}

std::filesystem::path store_path_in(const std::optional<std::filesystem::path>& app_data_dir) {
  return app_data_dir.value_or(std::filesystem::path(".")) / path_from_utf8(kStoreFileName);
}

StartupConfig startup_config_from_store(const nlohmann::json& store) {
  StartupConfig config = default_startup_config();
  if (!store.is_object())
    return config;
  auto it = store.find("config");
  if (it == store.end() || !it->is_object())
    return config;
  const nlohmann::json& values = *it;
  config.dock_edge = text_or(values, "dockEdge", config.dock_edge);
  config.offset_y = narrowed_offset(values);
  config.target_monitor = text_or(values, "targetMonitor", config.target_monitor);
  for (const TraySwitch& row : kTraySwitches) {
    if (row.effect == SwitchEffect::PageSetting)
      config.switches[row.which] =
          switch_on_for(row, bool_or(values, row.config_key, row.config_default));
  }
  return config;
}

StartupRead read_startup_config(const std::filesystem::path& store_path, FileSystem& files,
                                const DiagLogFn& log) {
  debug_require_thread(ThreadRole::Main, "read_startup_config");
  files.remove_stale_temp_files(store_path);
  StoreFileRead store = read_store_file(store_path, files, log);
  switch (store.found) {
    case StoreFileFound::Read:
      return {startup_config_from_store(store.value), std::nullopt};
    case StoreFileFound::Unreadable:
      return {default_startup_config(), std::move(store.error)};
    case StoreFileFound::Missing:
    case StoreFileFound::Damaged:
      break;
  }
  return {default_startup_config(), std::nullopt};
}

StartupConfig load_startup_config(const std::filesystem::path& store_path, FileSystem& files,
                                  const DiagLogFn& log) {
  return read_startup_config(store_path, files, log).config;
}

Result<nlohmann::json> parse_config_json(std::string_view config_json) {
  // One level less: the value goes inside the file's object.
  return parse_json_text(config_json, kJsonDepthLimit - 1);
}

void apply_config_flags(const AppState& state, const nlohmann::json& config) {
  debug_require_thread(ThreadRole::Main, "apply_config_flags");
  if (!config.is_object())
    return;
  for (const TraySwitch& row : kTraySwitches) {
    if (row.effect == SwitchEffect::PageSetting)
      apply_flag(config, row, state.switch_items[row.which], state.switches[row.which]);
  }
}

void log_failed_save(const DiagLogFn& log, const std::filesystem::path& store_path,
                     std::string_view error) {
  if (log)
    log("STORE " + store_path.filename().string() + " not saved (" + std::string(error) + ")");
}

void note_store_file_read(const AppState& state) {
  if (state.store_read_error)
    state.store_read_error->set(std::nullopt);
}

Result<void> write_config_store(const AppState& state, const nlohmann::json& config,
                                CredentialStore& credentials, FileSystem& files,
                                const DiagLogFn& log) {
  debug_require_thread(ThreadRole::InOrder, "write_config_store");
  auto refuse = [&](const std::string& cause) -> Result<void> {
    if (log)
      log("STORE " + state.store_path.filename().string() + " not replaced (" + cause + ")");
    return make_error(std::string(kStoreKeptPrefix) + cause);
  };
  // Settings the pages have not seen yet must not be written over.
  if (state.store_read_error) {
    if (auto unread = state.store_read_error->get(); unread && *unread)
      return refuse(**unread);
  }

  nlohmann::json store = nlohmann::json::object();
  StoreFileRead old_store = read_store_file(state.store_path, files, log);
  if (old_store.found == StoreFileFound::Unreadable)
    return refuse(old_store.error);
  // An older version kept the sign-in record in this file. It must not be
  // lost with the rewrite: move it to the credential store, or keep it here
  // when that fails.
  if (old_store.found == StoreFileFound::Read &&
      move_leftover_auth(old_store.value, credentials) == AuthMove::WriteFailed)
    store["auth"] = old_store.value["auth"];
  store["config"] = config;

  auto failed = [&](std::string error) -> Result<void> {
    log_failed_save(log, state.store_path, error);
    return make_error(std::move(error));
  };
  auto text = indented_json(store);
  if (!text)
    return failed(text.error());
  if (text->size() > kStoreFileMaxBytes)
    return failed(std::string(kStoreTooLargePrefix) + std::to_string(kStoreFileMaxBytes) +
                  " Bytes");
  auto folder = state.store_path.parent_path();
  if (!folder.empty()) {
    if (auto created = files.create_folders(folder); !created)
      return failed(created.error());
  }
  if (auto saved = files.replace_file(state.store_path, *text); !saved)
    return failed(saved.error());
  return success();
}

Result<void> save_config_store(const AppState& state, std::string_view config_json,
                               CredentialStore& credentials, FileSystem& files,
                               const DiagLogFn& log) {
  auto config = parse_config_json(config_json);
  if (!config)
    return make_error(config.error());
  apply_config_flags(state, *config);
  return write_config_store(state, *config, credentials, files, log);
}

}  // namespace vesk
