// X11DisplaySystem: the DisplaySystem on Linux, put together from this
// folder's X11 files, each with one job: x11_atoms (the atoms),
// x11_properties (property readers), x11_window_facts (what the full-screen
// rules ask of a window, read in pipelined batches), x11_event_cache (the
// client lists and what X events have made stale), x11_window_scan (the scan
// and its probes) and x11_monitors (monitors from XRandR and their work
// areas). The cursor comes from the pointer query.
//
//   auto display = make_x11_display_system();   // null when no X display
//   auto monitors = list_monitors(*display);
//
// The monitor list and the windows' facts are cached and kept fresh from X
// events (XRandR changes, root and client PropertyNotify, the root's
// substructure, ConfigureNotify, map and destroy), which every call that uses
// the cache reads first, without waiting; the watcher's idle tick then costs
// no round trip besides the pointer query instead of a read of every window.
//
// Thread rules: any thread. The object owns its own X connections (never
// GTK's). One lock, the display's turn, guards the event cache and the Xlib
// connection (which is not safe for two threads): a call that uses either
// holds it while it reads the X server's replies, and takes no other lock.
// Calls that touch neither (cursor_in_client, primary_monitor_rects,
// keeps_window_above, sees_other_windows) take no lock: XCB is safe for any
// thread. The scan's visitor runs after the turn, over copies. X errors are
// read per request (XCB), so a window that vanishes mid-scan is simply
// skipped.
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
