// AutostartStore on Linux: the XDG autostart entry
// `$XDG_CONFIG_HOME/autostart/<name>.desktop` (default ~/.config), whose
// `Exec` holds the quoted program path. The file's presence means enabled.
//
//   XdgAutostartStore store;
//   store.set_value("VeskLumoLumo", "\"/opt/vesk/vesk-lumo-lumo\"");
//
// Thread rules: one caller at a time, as autostart_store.h says: the set-up
// step on the main thread before any command runs, then the in-order thread.
// No state of its own between calls.
#pragma once

#include <filesystem>
#include <string>

#include "lib/runtime/autostart_store.h"

namespace vesk {

// The folder of autostart entries for the current user.
std::filesystem::path xdg_autostart_folder();

// The value of the `Exec` key for the entry's data: inside a quoted argument
// `"`, `` ` ``, `$` and `\` are escaped, then the desktop-file string escapes
// apply and `%` is doubled.
std::string desktop_exec_value(std::string_view data);

// The whole desktop file for an entry.
std::string desktop_entry_text(std::string_view data);

class XdgAutostartStore : public AutostartStore {
 public:
  bool has_value(std::string_view name) override;
  Result<void> set_value(std::string_view name, std::string_view data) override;
  Result<void> delete_value(std::string_view name) override;
  Result<std::string> program_path() override;
};

}  // namespace vesk
