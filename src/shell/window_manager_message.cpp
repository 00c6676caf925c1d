#include "window_manager_message.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace vesk {

void send_to_window_manager(GdkWindow* window, const char* message_type,
                            const std::array<long, 5>& data) {
  GdkDisplay* gdk_display = gdk_window_get_display(window);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = GDK_WINDOW_XID(window);
  message.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(gdk_display, message_type);
  message.xclient.format = 32;
  for (size_t i = 0; i < data.size(); ++i)
    message.xclient.data.l[i] = data[i];
  XSendEvent(GDK_DISPLAY_XDISPLAY(gdk_display),
             GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(window))), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &message);
}

}  // namespace vesk
