#include "attention_withdrawn.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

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
  GdkDisplay* gdk_display = gdk_window_get_display(gdk);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = GDK_WINDOW_XID(gdk);
  message.xclient.message_type =
      gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WM_STATE");
  message.xclient.format = 32;
  message.xclient.data.l[0] = kRemoveState;
  message.xclient.data.l[1] = static_cast<long>(
      gdk_x11_get_xatom_by_name_for_display(gdk_display, "_NET_WM_STATE_DEMANDS_ATTENTION"));
  message.xclient.data.l[3] = kFromApplication;
  XSendEvent(GDK_DISPLAY_XDISPLAY(gdk_display),
             GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(gdk))), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

}  // namespace

void withdraw_attention_each_time_shown(GtkWindow* window) {
  each_time_taken_in(window, [window] { withdraw_attention(window); });
}

}  // namespace vesk
