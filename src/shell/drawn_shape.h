// A see-through window needs a compositing manager: without one the X server
// shows its see-through pixels as they are stored, black. While no
// compositing manager runs (none owns _NET_WM_CM_S<screen>), the window's
// bounding shape follows what is drawn on it (opaque_area.h), so that only the
// drawing shows and the desktop stays visible beside it; clicks outside the
// shape pass through as well. Until the first frame is drawn the shape is
// empty, so a window shown before it has drawn anything shows nothing, also
// where it grows before its next frame. When a compositing manager starts,
// the shape is dropped and the window is see-through again; when it stops,
// the shape comes back, while the program runs. A window manager that draws
// its border on the window itself (bspwm) would draw a rectangle around the
// whole see-through window; the shape leaves the border out, also with a
// compositing manager, and follows the window's size for it.
//
//   follow_drawn_shape(window);                              // once, realized, not yet shown
//   shape_to_drawn(window, shown, changed_rects, whole);     // per frame shown
//
// The shape is the bounding shape only: the input shape, which switches
// click-through on and off, stays as it is set (a click counts where both
// hold). Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "changed_area.h"

namespace vesk {

// Starts following the compositing manager for `window`, which must be
// realized and should not be shown yet (what it shows before this is not
// cut); until this is called, `shape_to_drawn` does nothing for it.
void follow_drawn_shape(GtkWindow* window);

// The frame now on the window: `shown` in device pixels, of which the
// rectangles `changed` differ from the frame before; `whole` when all of it
// may have changed. Costs nothing while a compositing manager runs.
void shape_to_drawn(GtkWindow* window, const MutablePixelFrame& shown,
                    const std::vector<PixelRect>& changed, bool whole);

}  // namespace vesk
