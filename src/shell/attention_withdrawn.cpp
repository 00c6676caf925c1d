#include "attention_withdrawn.h"

#include <gdk/gdkx.h>

#include "window_manager_message.h"
#include "window_manager_take_in.h"

namespace vesk {
namespace {

// _NET_WM_STATE's client message: what to do with the state, which state,
// and who asks (1: the application).
constexpr long kRemoveState = 0;
constexpr long kFromApplication = 1;

void withdraw_attention(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk))
    return;
  const auto attention = static_cast<long>(gdk_x11_get_xatom_by_name_for_display(
      gdk_window_get_display(gdk), "_NET_WM_STATE_DEMANDS_ATTENTION"));
  send_to_window_manager(gdk, "_NET_WM_STATE", {kRemoveState, attention, 0, kFromApplication, 0});
}

}  // namespace

void withdraw_attention_each_time_shown(GtkWindow* window) {
  each_time_taken_in(window, [window] { withdraw_attention(window); });
}

}  // namespace vesk
