// X11DisplaySystem: the DisplaySystem on Linux. Monitors come from XRandR
// (device name = monitor name; the work area of each from the window
// manager's per-monitor list _GTK_WORKAREAS_D<n>, else from the struts of the
// panels on that monitor, else from the screen-wide _NET_WORKAREA), window
// facts for full-screen detection from the mapped override-redirect windows
// and the EWMH client list (_NET_CLIENT_LIST_STACKING, _NET_WM_STATE,
// _NET_WM_WINDOW_TYPE, WM_CLASS, _NET_WM_NAME, _NET_FRAME_EXTENTS), the
// cursor from the pointer query.
//
//   auto display = make_x11_display_system();   // null when no X display
//   auto monitors = list_monitors(*display);
//
// The monitor list and the client windows' facts are cached and kept fresh
// from X events (XRandR changes, root and client PropertyNotify, the root's
// substructure, ConfigureNotify, map and destroy), which every call reads first, without
// waiting; the watcher's idle tick then costs no round trip besides the
// pointer query instead of a read of every window.
//
// Thread rules: any thread; the object owns its own X connections (never
// GTK's) and serialises all calls with one mutex. X errors are read per
// request (XCB), so a window that vanishes mid-scan is simply skipped.
#pragma once

#include <chrono>
#include <memory>

#include "lib/runtime/display_system.h"

namespace vesk {

// Everything cached is read afresh this often as well, in case a window
// manager changes something without an event that reaches us.
inline constexpr std::chrono::milliseconds kX11FullRefreshEvery{2000};

// Opens a connection to `display_name` (null: $DISPLAY); null when that fails.
std::unique_ptr<DisplaySystem> make_x11_display_system(
    const char* display_name = nullptr,
    std::chrono::milliseconds full_refresh_every = kX11FullRefreshEvery);

}  // namespace vesk
