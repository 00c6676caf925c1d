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
  GtkWindow* window = nullptr;
  // No compositing manager: the shape follows the drawing.
  bool active = false;
  // The next frame builds the shape from all of it.
  bool rebuild = true;
  // The drawn area in device pixels, as last built from the frames.
  cairo_region_t* region = cairo_region_create();
  // The X window's size and the border a window manager gave it, as the X
  // server last reported them.
  int width_px = 0;
  int height_px = 0;
  int border_px = 0;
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

// Gives the X server the shape the window has now: the drawn area while no
// compositing manager runs, else the whole window. A border that a window
// manager draws on the window itself (bspwm does, around the whole overlay)
// lies outside the window's own area and is cut away; without one the
// whole window is the X server's default shape.
void apply_shape(const DrawnShape& shape) {
  const cairo_rectangle_int_t own_area{0, 0, shape.width_px, shape.height_px};
  if (shape.active) {
    if (shape.border_px == 0) {
      set_bounding_shape(shape.window, shape.region);
      return;
    }
    cairo_region_t* inside = cairo_region_copy(shape.region);
    cairo_region_intersect_rectangle(inside, &own_area);
    set_bounding_shape(shape.window, inside);
    cairo_region_destroy(inside);
  } else if (shape.border_px == 0) {
    set_bounding_shape(shape.window, nullptr);
  } else {
    cairo_region_t* whole = cairo_region_create_rectangle(&own_area);
    set_bounding_shape(shape.window, whole);
    cairo_region_destroy(whole);
  }
}

// The window's size and border as the X server has them: a bordered
// window's shape follows every change of its size.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* event = static_cast<const XEvent*>(native);
  auto* shape = static_cast<DrawnShape*>(data);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(shape->window));
  if (event->type != ConfigureNotify || event->xconfigure.send_event || !gdk ||
      event->xconfigure.window != GDK_WINDOW_XID(gdk))
    return GDK_FILTER_CONTINUE;
  const XConfigureEvent& e = event->xconfigure;
  const bool border_changed = e.border_width != shape->border_px;
  const bool size_changed = e.width != shape->width_px || e.height != shape->height_px;
  shape->width_px = e.width;
  shape->height_px = e.height;
  shape->border_px = e.border_width;
  if (border_changed || (shape->border_px > 0 && size_changed))
    apply_shape(*shape);
  return GDK_FILTER_CONTINUE;
}

void on_unrealize(GtkWidget* window, gpointer data) {
  gdk_window_remove_filter(gtk_widget_get_window(window), on_x_event, data);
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
  shape->rebuild = true;
  apply_shape(*shape);
  // Without a compositing manager nothing shows until a frame is drawn (the
  // window's own pixels are black until then, and a shape set only after the
  // window is mapped or grows comes too late), and the next frame builds the
  // shape; with one the window shows all of itself again. Either way it is
  // drawn anew.
  gtk_widget_queue_draw(GTK_WIDGET(window));
}

void on_composited_changed(GdkScreen*, gpointer data) {
  follow_compositor(GTK_WINDOW(data));
}

}  // namespace

void follow_drawn_shape(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (shape_of(window) || !gdk || !GDK_IS_X11_WINDOW(gdk))
    return;
  auto* shape = new DrawnShape;
  shape->window = window;
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &root, &x, &y, &width, &height,
                   &border, &depth)) {
    shape->width_px = static_cast<int>(width);
    shape->height_px = static_cast<int>(height);
    shape->border_px = static_cast<int>(border);
  }
  g_object_set_data_full(G_OBJECT(window), kShapeKey, shape,
                         [](gpointer p) { delete static_cast<DrawnShape*>(p); });
  gdk_window_add_filter(gdk, on_x_event, shape);
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), shape);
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
  apply_shape(*shape);
}

}  // namespace vesk
