// The event cache: what this layer keeps between calls — the window
// manager's client list, the mapped override-redirect windows, each one's
// facts (x11_window_facts.h), the active window, the current desktop and the
// monitor list — with what X events have made stale since each was read.
// Every call takes the events that have arrived first, without waiting for
// more, so the watcher's idle tick costs no read of every window.
//
//   catch_up_events(link, cache, kX11FullRefreshEvery, std::chrono::steady_clock::now());
//   refresh_client_list(link, cache);
//   CachedWindow* client = fresh_client(link, cache, window, Fact::Details);
//
// Thread rules: a plain record and free functions. One DisplayCache belongs
// to one display and is touched only on its turn (x11_display_system.h),
// the lock that guards the cache and the Xlib connection together. The
// refresh functions wait for the X server's replies; apply_event and the
// finders read nothing from the server.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "lib/runtime/display_system.h"
#include "linux/x11_atoms.h"
#include "linux/x11_link.h"
#include "linux/x11_window_facts.h"

namespace vesk {

// What the cache follows: the root's own properties and size, and through
// its substructure the override-redirect windows (which the window manager
// never sees) as they are mapped, moved or closed.
inline constexpr uint32_t kRootEventMask = XCB_EVENT_MASK_PROPERTY_CHANGE |
                                           XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                           XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
// What it follows of each client of the window manager.
inline constexpr uint32_t kClientEventMask =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

struct DisplayCache {
  std::vector<CachedWindow>
      clients;  // _NET_CLIENT_LIST_STACKING bottom to top, else _NET_CLIENT_LIST
  // Mapped override-redirect windows on the root, bottom to top, without the
  // window manager's frames around its clients.
  std::vector<CachedWindow> overrides;
  std::optional<NativeWindow> active;
  std::optional<uint32_t> current_desktop;
  std::vector<MonitorEntry> monitors;
  // The work-area list the monitors were last read from; a change of it on
  // the root makes them stale.
  DesktopAtom listed_workareas;

  bool monitors_stale = true;
  bool list_stale = true;
  bool overrides_stale = true;
  bool active_stale = true;
  bool desktop_stale = true;
  // Everything is read afresh at this point as well, in case a window
  // manager changes something without an event that reaches us.
  std::chrono::steady_clock::time_point next_full_refresh{};
  FactBuffers buffers;
};

// Asks the X server for the root's events; the clients' follow as the client
// list is read.
void listen_to_root(const X11Link& link);

// Takes the events that have arrived on the XCB connection (without waiting
// for more) and marks what they touch as stale; at `now` past the next full
// refresh, everything first. The server sends an event as it makes the
// change, so a tick 45 ms after a change finds its event here.
void catch_up_events(const X11Link& link, DisplayCache& cache,
                     std::chrono::milliseconds full_refresh_every,
                     std::chrono::steady_clock::time_point now);

// What one event makes stale.
void apply_event(xcb_window_t root, const X11Atoms& atoms, DisplayCache& cache,
                 const xcb_generic_event_t& event);

void mark_all_stale(DisplayCache& cache);

// The window in `windows`; null when it is not there.
CachedWindow* find_window(std::vector<CachedWindow>& windows, xcb_window_t window);

// Rebuilds the client list when it is stale, keeping the facts of the windows
// already known and listening to the new ones (before their first read, so
// that no change falls between).
void refresh_client_list(const X11Link& link, DisplayCache& cache);

// Rebuilds the override-redirect list when it is stale, keeping the facts of
// those already known. A window manager's frame around one of its clients
// (i3 and icewm make their frames override-redirect; icewm keeps the client
// in a container inside the frame) is left out: the client inside is judged
// from the client list, and the frame around the overlay itself must never
// count as a full-screen window. Frames are told by the client list as it
// stands: refresh that first.
void refresh_overrides(const X11Link& link, DisplayCache& cache);

// Reads the current desktop again when it is stale.
void refresh_current_desktop(const X11Link& link, DisplayCache& cache);

// The active window (_NET_ACTIVE_WINDOW), read again when stale; none when
// there is none.
std::optional<NativeWindow> cached_active_window(const X11Link& link, DisplayCache& cache);

enum class Fact { Geometry = 1, Details };

// The client with `fact` read afresh when stale; null when the window is not
// in the client list.
CachedWindow* fresh_client(const X11Link& link, DisplayCache& cache, xcb_window_t window,
                           Fact fact);

// The clients' window ids, bottom to top.
std::vector<xcb_window_t> client_windows(const DisplayCache& cache);

}  // namespace vesk
