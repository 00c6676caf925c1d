// Whether the program runs in a Wayland session. The shell always talks X11
// (GDK's X11 backend), so there it talks to the session's X server for X
// programs (XWayland), whose window manager may refuse what an X11 window
// manager grants: the overlay's place, staying above other windows.
//
//   if (runs_in_wayland_session()) ...
//
// Any thread.
#pragma once

namespace vesk {

// True when the session names a Wayland display (WAYLAND_DISPLAY) or calls
// itself a Wayland session (XDG_SESSION_TYPE).
bool runs_in_wayland_session();

}  // namespace vesk
