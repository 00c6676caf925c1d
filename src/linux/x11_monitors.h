// Monitors and their work areas on X11: every monitor XRandR lists (its name
// is the device name; no monitor is called primary unless XRandR says so),
// each with the work area that the panels' struts, the window manager's own
// list per monitor (_GTK_WORKAREAS_D<n>) and the screen-wide _NET_WORKAREA
// leave it. The rules that weigh these sources are in panel_struts.h; this
// file reads them from the X server.
//
//   auto monitors = read_xrandr_monitors(xlib);
//   apply_work_areas(link, client_windows(cache), cache.listed_workareas, monitors);
//
// Thread rules: free functions. XRandR goes through Xlib, whose connection
// is not safe for two threads, and `listed` is the event cache's, so this
// layer calls them on the display's turn (x11_display_system.h). They wait
// for the X server's replies.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

#include "lib/runtime/display_system.h"
#include "linux/x11_atoms.h"
#include "linux/x11_link.h"

// Xlib's connection, declared as Xlib declares it: Xlib's header brings
// macros (None, Bool) that clash with names of the core's headers.
typedef struct _XDisplay Display;

namespace vesk {

// Asks for XRandR's events on the Xlib connection, when the server has the
// extension.
void listen_to_monitor_changes(Display* xlib);

// Takes XRandR's events (without waiting for more); true when there was any,
// since each may change the monitors.
bool take_monitor_events(Display* xlib);

// Every monitor XRandR lists, in its order, with the monitor's own rectangle
// as its work area.
std::vector<MonitorEntry> read_xrandr_monitors(Display* xlib);

// Sets each monitor's work area from every source (work_area_of_monitor):
// the struts of the shown windows at the top of the tree, of those inside
// the window manager's frames one level down and of `clients`.
void apply_work_areas(const X11Link& link, const std::vector<xcb_window_t>& clients,
                      DesktopAtom& listed, std::vector<MonitorEntry>& monitors);

// The whole X screen as work area and monitor; none when it cannot be read.
std::optional<MonitorRects> read_screen_rects(const X11Link& link);

}  // namespace vesk
