// The hub window: shown on request, never destroyed while the program runs.
// A close request only hides it, so the hub page keeps its state and
// listeners between openings.
//
//   builder.set_window_event_handler(hide_hub_on_close);
//   open_hub_window(app);   // the overlay's hub button, the tray
//
// Thread rules: main thread (window requests are queued to the shell's loop).
#pragma once

#include <string_view>

#include "lib/runtime/shell.h"

namespace vesk {

// Shows the window `hub` and gives it the focus; a missing window or a failed
// request is ignored.
void open_hub_window(Shell& app);

// Vetoes a close request of the window `hub` and hides it instead; every other
// event of every window passes.
CloseAction hide_hub_on_close(Shell& app, std::string_view label, WindowEvent event);

}  // namespace vesk
