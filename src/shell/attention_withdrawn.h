// A window that never takes the focus never asks for attention. It is mapped
// with a user time of 0 (GTK's focus-on-map off: never activate it), and a
// window manager that holds back focus stealing (kwin) marks any ordinary
// window it maps without activating as asking for attention
// (_NET_WM_STATE_DEMANDS_ATTENTION), each time it takes the window in. So
// each time, once the window manager has taken the window in, the window
// withdraws the mark, as a client may (a window manager that set none has
// nothing to drop).
//
//   withdraw_attention_each_time_shown(window);  // once, on a realized window
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>

namespace vesk {

void withdraw_attention_each_time_shown(GtkWindow* window);

}  // namespace vesk
