// What the full-screen rules ask of one top-level window on X11 — whether a
// person can see it, its states, types and desktop, its title's length, its
// class, the decorations it asked for and its rectangle with the window
// manager's frame — read for a batch of windows at once with pipelined
// requests: every request of the batch goes out before the first reply is
// read.
//
//   buffers.stale = {0, 3};                                   // indices into `windows`
//   read_geometry(link, windows, buffers.stale, buffers);
//   std::optional<ScreenRect> rect = windows[3].facts.rect;
//
// Thread rules: free functions over the caller's records. They wait for the X
// server's replies, and the records they fill are the event cache's, so this
// layer calls them on the display's turn (x11_display_system.h).
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/runtime/display_system.h"
#include "linux/x11_link.h"

namespace vesk {

struct WindowFacts {
  bool visible = false;
  bool override_redirect = false;  // placed by itself, never framed by the window manager
  std::vector<uint32_t> states;    // _NET_WM_STATE
  std::vector<uint32_t> types;     // _NET_WM_WINDOW_TYPE
  std::vector<uint32_t> desktop;   // _NET_WM_DESKTOP
  std::vector<uint32_t> extents;   // _NET_FRAME_EXTENTS: left, right, top, bottom
  // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status
  std::vector<uint32_t> motif_hints;
  // _GTK_FRAME_EXTENTS: the frame a client draws around itself
  std::vector<uint32_t> client_frame;
  int32_t title_length = 0;  // bytes of _NET_WM_NAME, else of WM_NAME
  std::string wm_class;      // WM_CLASS as it stands: instance, class, each ending in a zero
  std::optional<ScreenRect> rect;
};

// One window with its facts and what X events have made stale since they
// were read: the geometry (rectangle, frame extents) and the details (the
// rest) are read apart.
struct CachedWindow {
  xcb_window_t window = 0;
  bool geometry_stale = true;
  bool details_stale = true;
  WindowFacts facts;
};

// Where a window stands on the root, asked with two requests whose replies
// are read later.
struct PlaceCookies {
  xcb_get_geometry_cookie_t geometry;
  xcb_translate_coordinates_cookie_t origin;
};

struct GeometryCookies {
  xcb_get_property_cookie_t extents;
  PlaceCookies place;
};

struct DetailCookies {
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_property_cookie_t states, types, desktop, name, legacy_name, wm_class, motif_hints,
      client_frame;
};

// Kept between reads, so that a scan allocates nothing once it has run.
struct FactBuffers {
  std::vector<std::size_t> wanted, stale;
  std::vector<GeometryCookies> geometry;
  std::vector<DetailCookies> details;
};

PlaceCookies ask_place(const X11Link& link, xcb_window_t window);
// The window's own rectangle on the root, without a frame; none when the
// window is gone.
std::optional<ScreenRect> place_reply(const X11Link& link, const PlaceCookies& cookies);

// `rect` grown by the frame extents (left, right, top, bottom) when there
// are four of them.
ScreenRect with_frame(const ScreenRect& rect, const std::vector<uint32_t>& extents);

// Reads the geometry, then the details, of windows[i] for each i in `which`
// and marks what was read fresh.
void read_geometry(const X11Link& link, std::vector<CachedWindow>& windows,
                   const std::vector<std::size_t>& which, FactBuffers& buffers);
void read_details(const X11Link& link, std::vector<CachedWindow>& windows,
                  const std::vector<std::size_t>& which, FactBuffers& buffers);

// The window's outer rectangle including the window manager's frame, read
// at once for a window that is in no cache.
std::optional<ScreenRect> read_frame_rect(const X11Link& link, xcb_window_t window);

}  // namespace vesk
