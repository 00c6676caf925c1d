// The tray menu handler: one action per entry id of the tray menu.
//
//   app.create_tray_icon(*menu, draw_tray_icon(),
//       [flags, &os](Shell& a, std::string_view id) { handle_tray_menu_event(a, flags, os, id); });
//
// Thread rules: main thread (the shell calls it for each click); the
// autostart entry's click is handed on to the in-order thread.
#pragma once

#include <string_view>

#include "lib/runtime/os.h"
#include "lib/runtime/shell.h"
#include "lib/tray/tray_menu.h"

namespace vesk {

// Acts on the clicked entry's id; unknown ids do nothing.
void handle_tray_menu_event(Shell& app, const TrayFlags& flags, Os& os, std::string_view id);

}  // namespace vesk
