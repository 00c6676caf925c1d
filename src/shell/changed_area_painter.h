// Draws a transparent toplevel that holds one web view by sending the X
// server only what changed. Each frame the view draws itself into an offscreen
// image; what it drew replaces those pixels of the frame kept for the screen,
// and only the rectangles that changed are copied to the window, replacing
// what was there (so a pixel that became see-through is see-through on the
// screen, too). After the window is mapped or exposed, or when its size
// changes, the whole window is copied.
//
// WebKit's compositor hands GTK a whole-window frame and asks for the whole
// window to be redrawn each time; without this a breathing pet costs a
// 1920x500 upload per frame in the X server and the compositing manager.
// Where it composites only what changed, it clears the rest of a see-through
// frame instead of keeping it: the painter gives the view a backdrop that
// marks what it drew (`kBackdropPixel`), and the rest stays as it was
// (`take_drawn`); whole frames pass through unchanged.
//
//   paint_changed_areas_only(window, view, [] { load_hidden_pages(); });
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace vesk {

// Runs once, at the end of the first frame in which the view drew anything
// visible.
using FirstContentHandler = std::function<void()>;

// `window` must be realized and hold `view` as its only child; both live as
// long as the window. Sets the view's background color.
void paint_changed_areas_only(GtkWindow* window, WebKitWebView* view,
                              FirstContentHandler on_first_content);

}  // namespace vesk
