// A toplevel window the user cannot resize, whose size is its size request
// alone. GTK names in the size hints of such a window its natural size, and a
// plain window's natural size is its content's: a web view's is the size its
// page was last laid out at, which can be larger than the window is asked to
// be (on a busy start the overlay's page is laid out at the overlay's first
// size before the window manager has placed it). The window manager then
// holds the window at that size, wherever the window is sent. This window's
// natural size is its minimum, which is its size request.
//
//   GtkWidget* window = new_fixed_size_window();
//   gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
//   gtk_widget_set_size_request(window, 320, 200);  // its size from now on
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace vesk {

// A new toplevel (GTK_WINDOW_TOPLEVEL), owned by GTK's toplevel list.
GtkWidget* new_fixed_size_window();

}  // namespace vesk
