// Reads what the X server and the window manager say about a window, for the
// shell's desktop tests (xprop / xwininfo and one client message).
//
//   EXPECT_TRUE(wm_state(xid).contains("_NET_WM_STATE_ABOVE"));
//
// Any thread.
#pragma once

#include <cstdint>
#include <string>

namespace vesk::testing {

std::string wm_state(uintptr_t xid);       // the atoms of _NET_WM_STATE
std::string frame_extents(uintptr_t xid);  // "left, right, top, bottom"
uintptr_t active_window();                 // _NET_ACTIVE_WINDOW of the root, 0 when none
std::string map_state(uintptr_t xid);      // "IsViewable", "IsUnMapped", ...
int window_depth(uintptr_t xid);
std::string wm_name(uintptr_t xid);  // _NET_WM_NAME, UTF-8
// Whether the window tells the window manager one size only (minimum and
// maximum size alike): it cannot be resized.
bool fixed_size(uintptr_t xid);

// The window's own pixel (premultiplied ARGB of a 32-bit window), as the
// compositing manager gets it; 0 when it cannot be read.
uint32_t window_pixel(uintptr_t xid, int x, int y);

// Asks the window manager to close the window, as its close button does.
void request_close(uintptr_t xid);

}  // namespace vesk::testing
