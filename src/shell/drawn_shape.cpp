#include "drawn_shape.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

#include "frame_shapes.h"
#include "opaque_area.h"

namespace vesk {
namespace {

constexpr const char* kShapeKey = "vesk-drawn-shape";

struct DrawnShape {
  // No compositing manager: the shape follows the drawing.
  bool active = false;
  // The next frame builds the shape from all of it.
  bool rebuild = true;
  // The drawn area in device pixels, as last given to the X server.
  cairo_region_t* region = cairo_region_create();
  ~DrawnShape() { cairo_region_destroy(region); }
};

DrawnShape* shape_of(GtkWindow* window) {
  return static_cast<DrawnShape*>(g_object_get_data(G_OBJECT(window), kShapeKey));
}

cairo_region_t* region_of(const std::vector<PixelRect>& rects) {
  std::vector<cairo_rectangle_int_t> cairo_rects;
  cairo_rects.reserve(rects.size());
  for (const PixelRect& r : rects)
    cairo_rects.push_back({r.x, r.y, r.width, r.height});
  return cairo_region_create_rectangles(cairo_rects.data(), static_cast<int>(cairo_rects.size()));
}

// Sets the window's bounding shape to `region` (device pixels), or back to
// the whole window when it is null.
void set_bounding_shape(GtkWindow* window, const cairo_region_t* region) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk))
    return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const Window xid = GDK_WINDOW_XID(gdk);
  if (!region) {
    XShapeCombineMask(display, xid, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    // A region lists its rectangles in y-x banded order.
    const int count = cairo_region_num_rectangles(region);
    std::vector<XRectangle> rects(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(region, i, &r);
      rects[static_cast<std::size_t>(i)] = {static_cast<short>(r.x), static_cast<short>(r.y),
                                            static_cast<unsigned short>(r.width),
                                            static_cast<unsigned short>(r.height)};
    }
    XShapeCombineRectangles(display, xid, ShapeBounding, 0, 0, rects.data(), count, ShapeSet,
                            YXBanded);
  }
  mirror_shapes_to_frame(window);
}

void follow_compositor(GtkWindow* window) {
  DrawnShape* shape = shape_of(window);
  if (!shape)
    return;
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(window)));
  if (shape->active == !composited)
    return;
  shape->active = !composited;
  cairo_region_destroy(shape->region);
  shape->region = cairo_region_create();
  if (composited) {
    set_bounding_shape(window, nullptr);
  } else {
    // Nothing shows until a frame is drawn: the window's own pixels are
    // black until then, and a shape set only after the window is mapped or
    // grows comes too late.
    set_bounding_shape(window, shape->region);
    shape->rebuild = true;
  }
  // Either way the window is drawn anew: a shape is built from the frame now
  // shown, and a window that lost its shape shows all of it again.
  gtk_widget_queue_draw(GTK_WIDGET(window));
}

void on_composited_changed(GdkScreen*, gpointer data) {
  follow_compositor(GTK_WINDOW(data));
}

}  // namespace

void follow_drawn_shape(GtkWindow* window) {
  if (shape_of(window))
    return;
  g_object_set_data_full(G_OBJECT(window), kShapeKey, new DrawnShape,
                         [](gpointer p) { delete static_cast<DrawnShape*>(p); });
  g_signal_connect_object(gtk_widget_get_screen(GTK_WIDGET(window)), "composited-changed",
                          G_CALLBACK(on_composited_changed), window, static_cast<GConnectFlags>(0));
  follow_compositor(window);
}

void shape_to_drawn(GtkWindow* window, const MutablePixelFrame& shown,
                    const std::vector<PixelRect>& changed, bool whole) {
  DrawnShape* shape = shape_of(window);
  if (!shape || !shape->active)
    return;
  cairo_region_t* next = nullptr;
  if (whole || shape->rebuild) {
    next = region_of(opaque_rects(shown, {0, 0, shown.width, shown.height}));
    shape->rebuild = false;
  } else {
    if (changed.empty())
      return;
    next = cairo_region_copy(shape->region);
    for (const PixelRect& r : changed) {
      cairo_rectangle_int_t area{r.x, r.y, r.width, r.height};
      cairo_region_subtract_rectangle(next, &area);
      cairo_region_t* drawn = region_of(opaque_rects(shown, r));
      cairo_region_union(next, drawn);
      cairo_region_destroy(drawn);
    }
  }
  if (cairo_region_equal(next, shape->region)) {
    cairo_region_destroy(next);
    return;
  }
  cairo_region_destroy(shape->region);
  shape->region = next;
  set_bounding_shape(window, shape->region);
}

}  // namespace vesk
