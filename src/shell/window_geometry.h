// Window operations on a GTK toplevel in physical pixels: GTK works in
// logical pixels with an integer scale factor, the program in physical ones.
//
//   set_outer_position(window, {100, 40});
//   PhysicalSize size = outer_size(window);
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

#include "lib/runtime/shell.h"

namespace vesk {

int window_scale(GtkWindow* window);

// The frame rectangle (the window manager's frame included) while the window
// is shown; the last known position and size while it is hidden.
PhysicalPosition outer_position(GtkWindow* window);
PhysicalSize outer_size(GtkWindow* window);

// Moves the frame's top-left corner to `position`.
void set_outer_position(GtkWindow* window, PhysicalPosition position);
// Sizes the window so that its frame is `size` (for an undecorated window the
// frame is the window itself). A decorated window whose frame the window
// manager has not yet drawn gets the size for its client area now and is
// corrected by `settle_outer_size` once the frame is known.
void set_outer_size(GtkWindow* window, PhysicalSize size);
// Moves and sizes a window that has no frame of its own making (undecorated)
// in one request, which the window manager carries out in one step; with
// `WithWindowManagerHints` it also asks the window manager through
// _NET_MOVERESIZE_WINDOW, as a pager would, which window managers that keep
// an application's own request from placing the window (on another monitor,
// or clear of a panel) still follow. A fixed-size window's size hints allow
// the old and the new size until `settle_outer_rect` sees the new one, once
// the window manager has taken the window in; before, they keep naming one
// size and the window is placed again when it is taken in
// (window_manager_take_in.h).
void set_outer_rect(GtkWindow* window, PhysicalPosition position, PhysicalSize size,
                    PlaceRequest request);
// Call on every configure event of the window.
void settle_outer_size(GtkWindow* window);
void settle_outer_rect(GtkWindow* window);

// Lets clicks pass through the window (empty input shape) or receive them;
// the window manager's frame around it, if any, follows (frame_shapes.h).
void set_input_passthrough(GtkWindow* window, CursorEvents events);

// The X11 window id of the toplevel (realizing it when needed).
uintptr_t x11_window_id(GtkWindow* window);

// Raises the window and asks the window manager for the keyboard focus.
void present_with_focus(GtkWindow* window);

}  // namespace vesk
