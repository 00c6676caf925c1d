#include "lib/store/autostart.h"

#include "lib/base/thread_role.h"
#include "lib/runtime/shell.h"

namespace vesk {

std::string autostart_value_data(std::string_view program_path) {
  std::string data = "\"";
  data.append(program_path);
  data.push_back('"');
  return data;
}

bool is_autostart_enabled(AutostartStore& store, std::string_view value_name) {
  return store.has_value(value_name);
}

Result<void> write_autostart_entry(AutostartStore& store, std::string_view value_name,
                                   AutostartState state) {
  debug_require_thread(ThreadRole::InOrder, "write_autostart_entry");
  if (state == AutostartState::Disabled)
    return store.delete_value(value_name);
  auto path = store.program_path();
  if (!path)
    return make_error(path.error());
  return store.set_value(value_name, autostart_value_data(*path));
}

bool get_autostart(AutostartStore& store) {
  debug_require_thread(ThreadRole::InOrder, "get_autostart");
  return is_autostart_enabled(store, kAutostartValueName);
}

Result<bool> set_autostart(const AppState& state, AutostartStore& store, bool enabled) {
  auto written = write_autostart_entry(
      store, kAutostartValueName, enabled ? AutostartState::Enabled : AutostartState::Disabled);
  if (!written)
    return make_error(written.error());
  // The tray's next click turns the entry from what it is now.
  if (const auto& flag = state.switches[Switch::Autostart])
    flag->set(enabled);
  if (const auto& item = state.switch_items[Switch::Autostart])
    (void)item->set_checked(enabled ? CheckMark::Checked : CheckMark::Unchecked);
  return enabled;
}

}  // namespace vesk
