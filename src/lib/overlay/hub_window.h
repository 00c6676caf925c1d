// The hub window: shown on request, never destroyed while the program runs.
// A close request only hides it, so the hub page keeps its state and
// listeners between openings.
//
// Where it opens: centred on the work area of the monitor that holds the pet
// (the overlay window), until the user has moved it; from then on where the
// user last left it, for the rest of the session. A hub that is shown already
// stays where it is.
//
//   builder.set_window_event_handler(hide_hub_on_close);
//   open_hub_window(app, os.display);   // the overlay's hub button, the tray
//
// Thread rules: any thread (window requests are queued to the shell's loop):
// the main thread for the tray, the pet's button and the close request, the
// single-instance listener for a second start. The hub's place cell and the
// overlay's layout cell are locked one at a time, only for a copy or a store.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "lib/runtime/display_system.h"
#include "lib/runtime/shell.h"

namespace vesk {

// Places the window `hub` where it belongs when it is hidden, shows it and
// gives it the focus; a missing window or a failed request is ignored.
void open_hub_window(Shell& app, DisplaySystem& display);

// Vetoes a close request of the window `hub` and hides it instead, keeping
// where the user left it; every other event of every window passes.
CloseAction hide_hub_on_close(Shell& app, std::string_view label, WindowEvent event);

// The left and top edge of a window of `size` centred on `area`; a window
// larger than the area starts at its left or top edge.
PhysicalPosition centred_in(const ScreenRect& area, PhysicalSize size);

// The monitor whose rectangle holds the centre of `window`, else the one it
// overlaps most; none when it overlaps none.
std::optional<MonitorEntry> monitor_holding(const std::vector<MonitorEntry>& monitors,
                                            const ScreenRect& window);

}  // namespace vesk
