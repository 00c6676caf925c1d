// X11Link: this layer's XCB connection as every reader needs it — the
// connection, the root window of its screen and the atoms interned on it.
//
//   auto desktop = read_cardinals(link.conn, link.root, link.atoms.current_desktop,
//                                 XCB_ATOM_CARDINAL);
//
// Thread rules: plain handles, fixed from the connection's opening to its
// close (x11_display_system.cpp does both); reading them takes no lock. XCB
// itself is safe for any thread; what a request fills in (the event cache)
// decides whether it needs the display's turn.
#pragma once

#include <xcb/xcb.h>

#include "linux/x11_atoms.h"

namespace vesk {

struct X11Link {
  xcb_connection_t* conn = nullptr;
  xcb_window_t root = 0;
  X11Atoms atoms;
};

}  // namespace vesk
