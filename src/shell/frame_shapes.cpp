#include "frame_shapes.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include "x11_window_tree.h"

namespace vesk {
namespace {

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* event = static_cast<const XEvent*>(native);
  switch (event->type) {
    case ReparentNotify:
    case MapNotify:
      mirror_shapes_to_frame(GTK_WINDOW(data));
      break;
    case ConfigureNotify: {
      // A frame follows its window's size; its shapes must, too.
      auto* window = GTK_WINDOW(data);
      const auto& e = event->xconfigure;
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
      if (gdk && e.window == GDK_WINDOW_XID(gdk)) {
        auto* last =
            static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(window), "vesk-frame-size"));
        if (last && (last->width != e.width || last->height != e.height)) {
          last->width = e.width;
          last->height = e.height;
          mirror_shapes_to_frame(window);
        }
      }
      break;
    }
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

void on_unrealize(GtkWidget* widget, gpointer) {
  gdk_window_remove_filter(gtk_widget_get_window(widget), on_x_event, widget);
}

}  // namespace

void mirror_shapes_to_frame(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk))
    return;
  GdkDisplay* gdk_display = gdk_window_get_display(gdk);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
  const Window client = GDK_WINDOW_XID(gdk);
  gdk_x11_display_error_trap_push(gdk_display);
  const Window frame = top_level_ancestor(display, client);
  int dx = 0, dy = 0;
  Window child = 0;
  if (frame != 0 && frame != client &&
      XTranslateCoordinates(display, client, frame, 0, 0, &dx, &dy, &child)) {
    // The frame's own area beyond the window (its border, if any) goes:
    // the window asked for no decoration.
    XShapeCombineShape(display, frame, ShapeBounding, dx, dy, client, ShapeBounding, ShapeSet);
    XShapeCombineShape(display, frame, ShapeInput, dx, dy, client, ShapeInput, ShapeSet);
  }
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

void follow_frame_shapes(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk))
    return;
  g_object_set_data_full(G_OBJECT(window), "vesk-frame-size", new GdkRectangle{0, 0, 0, 0},
                         [](gpointer p) { delete static_cast<GdkRectangle*>(p); });
  gdk_window_add_filter(gdk, on_x_event, window);
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), nullptr);
}

}  // namespace vesk
