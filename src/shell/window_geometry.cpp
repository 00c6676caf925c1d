#include "window_geometry.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

GdkWindow* realized_gdk_window(GtkWindow* window) {
  gtk_widget_realize(GTK_WIDGET(window));
  return gtk_widget_get_window(GTK_WIDGET(window));
}

bool is_shown(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk && gtk_widget_get_mapped(GTK_WIDGET(window)) && gdk_window_is_visible(gdk);
}

constexpr const char* kPendingOuterSize = "vesk-pending-outer-size";

int logical(int32_t physical, int scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

// Frame extents beyond the client area, in logical pixels.
GdkRectangle frame_minus_client(GtkWindow* window) {
  GdkRectangle delta{0, 0, 0, 0};
  if (!is_shown(window))
    return delta;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  delta.width = std::max(0, frame.width - gdk_window_get_width(gdk));
  delta.height = std::max(0, frame.height - gdk_window_get_height(gdk));
  return delta;
}

}  // namespace

int window_scale(GtkWindow* window) {
  return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
}

PhysicalPosition outer_position(GtkWindow* window) {
  int scale = window_scale(window);
  int x = 0;
  int y = 0;
  if (is_shown(window)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
    x = frame.x;
    y = frame.y;
  } else {
    gtk_window_get_position(window, &x, &y);
  }
  return {x * scale, y * scale};
}

PhysicalSize outer_size(GtkWindow* window) {
  int scale = window_scale(window);
  int width = 0;
  int height = 0;
  if (is_shown(window)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &frame);
    width = frame.width;
    height = frame.height;
  } else {
    gtk_window_get_size(window, &width, &height);
  }
  return {static_cast<uint32_t>(std::max(0, width * scale)),
          static_cast<uint32_t>(std::max(0, height * scale))};
}

void set_outer_position(GtkWindow* window, PhysicalPosition position) {
  int scale = window_scale(window);
  gtk_window_move(window, logical(position.x, scale), logical(position.y, scale));
}

void set_outer_size(GtkWindow* window, PhysicalSize size) {
  int scale = window_scale(window);
  GdkRectangle extra = frame_minus_client(window);
  bool frame_unknown = gtk_window_get_decorated(window) && extra.width == 0 && extra.height == 0;
  if (frame_unknown) {
    g_object_set_data_full(G_OBJECT(window), kPendingOuterSize, new PhysicalSize(size),
                           [](gpointer p) { delete static_cast<PhysicalSize*>(p); });
  } else {
    g_object_set_data(G_OBJECT(window), kPendingOuterSize, nullptr);
  }
  int width = std::max(1, logical(static_cast<int32_t>(size.width), scale) - extra.width);
  int height = std::max(1, logical(static_cast<int32_t>(size.height), scale) - extra.height);
  if (!gtk_window_get_resizable(window)) {
    // A fixed-size window takes its size from the size request.
    gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  }
  gtk_window_resize(window, width, height);
}

void settle_outer_size(GtkWindow* window) {
  auto* pending =
      static_cast<PhysicalSize*>(g_object_get_data(G_OBJECT(window), kPendingOuterSize));
  if (!pending)
    return;
  GdkRectangle extra = frame_minus_client(window);
  if (extra.width == 0 && extra.height == 0)
    return;  // still no frame: nothing to correct yet
  set_outer_size(window, PhysicalSize(*pending));
}

void set_input_passthrough(GtkWindow* window, CursorEvents events) {
  GdkWindow* gdk = realized_gdk_window(window);
  if (events == CursorEvents::Ignore) {
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
    cairo_region_destroy(empty);
  } else {
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
  }
}

uintptr_t x11_window_id(GtkWindow* window) {
  return static_cast<uintptr_t>(GDK_WINDOW_XID(realized_gdk_window(window)));
}

void present_with_focus(GtkWindow* window) {
  GdkWindow* gdk = realized_gdk_window(window);
  guint32 time = gdk_x11_get_server_time(gdk);
  if (!gtk_widget_get_visible(GTK_WIDGET(window)))
    gtk_widget_show(GTK_WIDGET(window));
  gtk_window_present_with_time(window, time);
  gdk_window_focus(gdk, time);
}

}  // namespace vesk
