// A request about one of our windows to the window manager: a client
// message sent to the root window, as the window manager standards have a
// client ask to change its window's state or place.
//
//   send_to_window_manager(gdk, "_NET_WM_STATE", {kRemoveState, attention_atom, 0, 1, 0});
//
// Main thread only (GDK's display connection).
#pragma once

#include <gdk/gdk.h>

#include <array>

namespace vesk {

void send_to_window_manager(GdkWindow* window, const char* message_type,
                            const std::array<long, 5>& data);

}  // namespace vesk
