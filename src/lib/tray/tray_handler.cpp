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
  } else if (id == kTrayToggleGhost) {
    toggle_config_flag(app, *flags.ghost_mode, "ghostMode", FlagSense::AsIs);
  } else if (id == kTrayToggleWalk) {
    toggle_config_flag(app, *flags.walk_enabled, "walkEnabled", FlagSense::AsIs);
  } else if (id == kTrayToggleSleep) {
    toggle_config_flag(app, *flags.sleep_mode, "sleepMode", FlagSense::AsIs);
  } else if (id == kTrayToggleHideGuests) {
    toggle_config_flag(app, *flags.hide_guests, "hideGuests", FlagSense::AsIs);
  } else if (id == kTrayToggleSound) {
    toggle_config_flag(app, *flags.sound_on, "muted", FlagSense::Negated);
  } else if (id == kTrayCheckUpdate) {
    open_hub_window(app, os.display);
    (void)app.emit(kTriggerUpdateCheckEvent, nullptr);
  } else if (id == kTrayToggleAutostart) {
    // The entry is a file: written off the main loop, after the commands
    // that came before.
    run_in_order(os, [&app, flag = flags.autostart, &os] {
      toggle_autostart_flag(app, *flag, [&os](bool enabled) {
        return write_autostart_entry(os.autostart, kAutostartValueName,
                                     enabled ? AutostartState::Enabled : AutostartState::Disabled);
      });
    });
  }
}

}  // namespace vesk
