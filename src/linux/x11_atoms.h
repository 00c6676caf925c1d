// The X atoms this layer asks about — the window manager's lists, window
// states and types, the decorations a client asks for, struts and work
// areas — interned once per connection with one batch of requests, and the
// atom of the window manager's work-area list, whose name carries the
// desktop's number (_GTK_WORKAREAS_D<n>).
//
//   X11Atoms atoms = intern_x11_atoms(conn);   // once, when the connection opens
//   xcb_atom_t listed = gtk_workareas_atom(conn, memo, desktop);
//
// Thread rules: interning waits for the X server's replies on `conn`. An
// X11Atoms is plain data, fixed once interned: any thread reads it without a
// lock. A DesktopAtom memo belongs to whoever holds it (here the event cache,
// on the display's turn, x11_display_system.h).
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace vesk {

// An atom the server could not intern stays XCB_ATOM_NONE, which no property
// or event names.
struct X11Atoms {
  xcb_atom_t client_list_stacking = XCB_ATOM_NONE;
  xcb_atom_t client_list = XCB_ATOM_NONE;
  xcb_atom_t active_window = XCB_ATOM_NONE;
  xcb_atom_t wm_state = XCB_ATOM_NONE;
  xcb_atom_t state_hidden = XCB_ATOM_NONE;
  xcb_atom_t state_fullscreen = XCB_ATOM_NONE;
  xcb_atom_t state_above = XCB_ATOM_NONE;
  xcb_atom_t window_type = XCB_ATOM_NONE;
  xcb_atom_t type_dock = XCB_ATOM_NONE;
  xcb_atom_t type_desktop = XCB_ATOM_NONE;
  xcb_atom_t type_utility = XCB_ATOM_NONE;
  xcb_atom_t wm_name = XCB_ATOM_NONE;
  xcb_atom_t utf8_string = XCB_ATOM_NONE;
  xcb_atom_t frame_extents = XCB_ATOM_NONE;
  xcb_atom_t motif_wm_hints = XCB_ATOM_NONE;
  xcb_atom_t gtk_frame_extents = XCB_ATOM_NONE;
  xcb_atom_t workarea = XCB_ATOM_NONE;
  xcb_atom_t current_desktop = XCB_ATOM_NONE;
  xcb_atom_t wm_desktop = XCB_ATOM_NONE;
  xcb_atom_t strut = XCB_ATOM_NONE;
  xcb_atom_t strut_partial = XCB_ATOM_NONE;
  xcb_atom_t supporting_wm_check = XCB_ATOM_NONE;
  xcb_atom_t supported = XCB_ATOM_NONE;
};

// Every atom of X11Atoms, with pipelined requests (one wait for all).
X11Atoms intern_x11_atoms(xcb_connection_t* conn);

// The atom of one name; XCB_ATOM_NONE when the server gives none.
xcb_atom_t intern_atom(xcb_connection_t* conn, const std::string& name);

// The name of the window manager's work-area list for one desktop.
std::string gtk_workareas_name(uint32_t desktop);

// The work-area list's atom for the desktop it was last interned for.
struct DesktopAtom {
  uint32_t desktop = 0;
  xcb_atom_t atom = XCB_ATOM_NONE;
};

// The work-area list's atom for `desktop`, interned again only when `memo`
// holds none or another desktop's.
xcb_atom_t gtk_workareas_atom(xcb_connection_t* conn, DesktopAtom& memo, uint32_t desktop);

}  // namespace vesk
