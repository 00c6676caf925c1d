// Where an X window stands in the window tree: the top-level window that holds
// it, which is the frame a window manager put around it, or the window itself
// when it has none.
//
//   Window frame = top_level_ancestor(display, client);
//
// Any thread with its own Display connection.
#pragma once

#include <X11/Xlib.h>

namespace vesk {

// The window's ancestor just below the root; 0 when the tree cannot be read.
Window top_level_ancestor(Display* display, Window window);

}  // namespace vesk
