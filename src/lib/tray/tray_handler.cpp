#include "lib/tray/tray_handler.h"

#include "lib/overlay/hub_window.h"
#include "lib/store/autostart.h"
#include "lib/tray/tray_menu.h"

namespace vesk {

void handle_tray_menu_event(Shell& app, const TrayFlags& flags, Os& os, std::string_view id) {
  if (id == kTrayQuit) {
    app.exit(0);
  } else if (id == kTrayOpenHub) {
    open_hub_window(app, os.display);
  } else if (id == kTrayCheckUpdate) {
    open_hub_window(app, os.display);
    (void)app.emit(kTriggerUpdateCheckEvent, nullptr);
  } else if (const TraySwitch* row = find_tray_switch(id)) {
    const SharedCell<bool>& flag = flags[row->which];
    if (!flag)
      return;
    if (row->effect == SwitchEffect::PageSetting) {
      toggle_config_flag(app, *flag, row->config_key, row->sense);
      return;
    }
    // The entry is a file: written off the main loop, after the commands
    // that came before.
    run_in_order(os, [&app, flag, &os] {
      toggle_autostart_flag(app, *flag, [&os](bool enabled) {
        return write_autostart_entry(os.autostart, kAutostartValueName,
                                     enabled ? AutostartState::Enabled : AutostartState::Disabled);
      });
    });
  }
}

}  // namespace vesk
