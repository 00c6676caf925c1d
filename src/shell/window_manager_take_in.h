// Whether the window manager has taken a shown window in. GTK counts a
// toplevel as mapped the moment it asks for the map, but under a window
// manager the window is mapped only once the window manager has read its
// type, state and size hints, and some decide from them, once, how they hold
// the window for as long as it stays shown: a tiling window manager floats a
// window of one fixed size and tiles every other. Until the window is taken
// in, whatever its properties say may be what the window manager reads, so a
// change that would only hold for a moment waits for it.
//
//   follow_window_manager_take_in(window);        // once, on a realized window
//   if (window_manager_take_in(window) == TakeIn::Pending)
//     when_taken_in(window, [window] { ... });
//   each_time_taken_in(window, [window] { ... });
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace vesk {

enum class TakeIn {
  NotFollowed = 1,  // follow_window_manager_take_in was never called for the window
  Hidden,           // not shown
  Pending,          // shown, the window manager has not mapped it yet
  TakenIn,          // shown and mapped on the screen
};

// From now on the window's state is known: taken in once the X server maps
// it after the last time it was shown, pending again whenever it is hidden.
void follow_window_manager_take_in(GtkWindow* window);

TakeIn window_manager_take_in(GtkWindow* window);

// Runs `work` once the window is taken in (at once when it already is). A
// later call replaces work that has not run yet; hiding the window drops it.
void when_taken_in(GtkWindow* window, std::function<void()> work);

// Runs `work` each time the window manager takes the window in, from the
// next time on.
void each_time_taken_in(GtkWindow* window, std::function<void()> work);

}  // namespace vesk
