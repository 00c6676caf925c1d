// Win32DisplaySystem: the DisplaySystem on Windows. Monitors from
// EnumDisplayMonitors/GetMonitorInfoW, GetDpiForWindow, SetWindowPos with
// WS_EX_NOACTIVATE, GetCursorPos/ScreenToClient, SHQueryUserNotificationState,
// GetForegroundWindow and an EnumWindows scan whose facts are read lazily.
//
//   auto display = make_win32_display_system();
//   auto monitors = list_monitors(*display);
//
// Thread rules: any thread; the calls keep no state between them.
#pragma once

#include <memory>

#include "lib/runtime/display_system.h"

namespace vesk {

std::unique_ptr<DisplaySystem> make_win32_display_system();

}  // namespace vesk
