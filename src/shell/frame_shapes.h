// Most X11 window managers put each window they manage into a frame window of
// their own, even an undecorated one. Clicks and pixels outside a window's
// shapes then land on that frame: some window managers give the frame the
// window's shapes, others (fluxbox's input shape, for one) do not, so the
// frame catches the clicks the window lets through and shows black where the
// window shows nothing. These functions give the frame the window's bounding
// and input shapes, at the window's place inside it.
//
//   follow_frame_shapes(window);          // once, on a realized window
//   set_input_shape(...); mirror_shapes_to_frame(window);
//
// A window that is not framed (unmanaged, or a window manager that frames
// only decorated windows) is left alone. Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace vesk {

// Copies the window's current shapes onto its frame, when it has one.
void mirror_shapes_to_frame(GtkWindow* window);

// Copies them again whenever the window manager gives the window a new frame
// or the window is mapped or resized.
void follow_frame_shapes(GtkWindow* window);

}  // namespace vesk
