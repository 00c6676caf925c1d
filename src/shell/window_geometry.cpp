#include "window_geometry.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "frame_shapes.h"
#include "window_manager_message.h"
#include "window_manager_take_in.h"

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

namespace {

// _NET_MOVERESIZE_WINDOW: gravity in the low byte, then which of x, y, width
// and height are given, then who asks (2: a pager, on the user's behalf).
constexpr long kNorthWestGravity = 1;
constexpr long kGivesAll = 0xFL << 8;
constexpr long kFromPager = 2L << 12;

void ask_window_manager_to_place(GdkWindow* gdk, int x, int y, int width, int height) {
  send_to_window_manager(gdk, "_NET_MOVERESIZE_WINDOW",
                         {kNorthWestGravity | kGivesAll | kFromPager, x, y, width, height});
}

// A shown fixed-size window on its way to a new place and size. GTK tells
// the window manager the one size such a window has in its size hints, and
// a window manager reads the hints when it gets to them: given the new ones
// before the request it sizes the window at its old place first, given the
// old ones it moves the window at its old size first. So until the window
// has its new size, its hints allow both sizes, and GTK, which would write
// the new size into them at once, learns of the new size and place only
// then (or after kPlaceSettleMs, when the window manager kept another size).
// Only a window the window manager has taken in gets such hints: before, it
// may still read them to decide how to hold the window, and a tiling window
// manager tiles a window whose hints allow two sizes.
struct PendingPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  guint timer = 0;
};

constexpr const char* kPendingPlace = "vesk-pending-place";
constexpr guint kPlaceSettleMs = 1000;

PendingPlace* pending_place(GtkWindow* window) {
  return static_cast<PendingPlace*>(g_object_get_data(G_OBJECT(window), kPendingPlace));
}

// GTK takes over the place and size the window was sent to.
void hand_place_to_gtk(GtkWindow* window) {
  PendingPlace* pending = pending_place(window);
  if (!pending)
    return;
  if (pending->timer)
    g_source_remove(pending->timer);
  pending->timer = 0;
  const PendingPlace place = *pending;
  g_object_set_data(G_OBJECT(window), kPendingPlace, nullptr);
  gtk_widget_set_size_request(GTK_WIDGET(window), place.width, place.height);
  gtk_window_resize(window, place.width, place.height);
  gtk_window_move(window, place.x, place.y);
}

// A window hidden on its way gets its one size back in its hints before a
// window manager reads them again, when the window is next shown.
void on_unmap_with_place_pending(GtkWidget* widget, gpointer) {
  hand_place_to_gtk(GTK_WINDOW(widget));
}

constexpr const char* kFollowsUnmap = "vesk-pending-place-follows-unmap";

gboolean on_place_settle_timeout(gpointer data) {
  auto* window = GTK_WINDOW(data);
  if (PendingPlace* pending = pending_place(window))
    pending->timer = 0;
  hand_place_to_gtk(window);
  return G_SOURCE_REMOVE;
}

void allow_both_sizes(GdkWindow* gdk, int width, int height) {
  const int old_width = gdk_window_get_width(gdk);
  const int old_height = gdk_window_get_height(gdk);
  GdkGeometry hints{};
  hints.min_width = std::min(width, old_width);
  hints.max_width = std::max(width, old_width);
  hints.min_height = std::min(height, old_height);
  hints.max_height = std::max(height, old_height);
  // The place stays the user's, as GTK says of a window it moved. GDK writes
  // the hints' (obsolete) position fields only with GDK_HINT_POS, as zero;
  // without it they would carry whatever the stack held.
  gdk_window_set_geometry_hints(gdk, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE |
                                                            GDK_HINT_POS | GDK_HINT_USER_POS));
}

// Place and size through GTK, which keeps a fixed-size window's hints at one
// size and asks for the place and size when it maps the window, or at once
// when it is mapped.
void place_through_gtk(GtkWindow* window, int x, int y, int width, int height) {
  if (!gtk_window_get_resizable(window))
    gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  gtk_window_resize(window, width, height);
  gtk_window_move(window, x, y);
}

}  // namespace

void set_outer_rect(GtkWindow* window, PhysicalPosition position, PhysicalSize size,
                    PlaceRequest request) {
  int scale = window_scale(window);
  int x = logical(position.x, scale);
  int y = logical(position.y, scale);
  int width = std::max(1, logical(static_cast<int32_t>(size.width), scale));
  int height = std::max(1, logical(static_cast<int32_t>(size.height), scale));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !is_shown(window)) {
    // Nothing on the screen yet.
    place_through_gtk(window, x, y, width, height);
    return;
  }
  if (!gtk_window_get_resizable(window) && window_manager_take_in(window) == TakeIn::Pending) {
    // Shown, but the window manager has not read the hints yet: they keep
    // one size, and the place is asked for again, as for any shown window,
    // once the window manager has taken the window in.
    place_through_gtk(window, x, y, width, height);
    when_taken_in(window, [window, position, size, request] {
      set_outer_rect(window, position, size, request);
    });
    return;
  }
  if (gtk_window_get_resizable(window)) {
    // The window goes now, in one request; GTK's own move and (later)
    // resize below then ask for the same place and size.
    gdk_window_move_resize(gdk, x, y, width, height);
    gtk_window_resize(window, width, height);
    gtk_window_move(window, x, y);
  } else {
    PendingPlace* pending = pending_place(window);
    if (!pending) {
      pending = new PendingPlace;
      g_object_set_data_full(G_OBJECT(window), kPendingPlace, pending, [](gpointer p) {
        auto* place = static_cast<PendingPlace*>(p);
        if (place->timer)
          g_source_remove(place->timer);
        delete place;
      });
      if (!g_object_get_data(G_OBJECT(window), kFollowsUnmap)) {
        g_object_set_data(G_OBJECT(window), kFollowsUnmap, window);
        g_signal_connect(window, "unmap", G_CALLBACK(on_unmap_with_place_pending), nullptr);
      }
    }
    *pending = PendingPlace{x, y, width, height, pending->timer};
    if (pending->timer)
      g_source_remove(pending->timer);
    pending->timer = g_timeout_add(kPlaceSettleMs, on_place_settle_timeout, window);
    allow_both_sizes(gdk, width, height);
    gdk_window_move_resize(gdk, x, y, width, height);
  }
  if (request == PlaceRequest::WithWindowManagerHints)
    ask_window_manager_to_place(gdk, x * scale, y * scale, width * scale, height * scale);
}

void settle_outer_rect(GtkWindow* window) {
  PendingPlace* pending = pending_place(window);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (pending && gdk && gdk_window_get_width(gdk) == pending->width &&
      gdk_window_get_height(gdk) == pending->height)
    hand_place_to_gtk(window);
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
  mirror_shapes_to_frame(window);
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
