#include "changed_area_painter.h"

#include <gdk/gdkx.h>

#include <utility>

#include "changed_area.h"
#include "drawn_shape.h"

namespace vesk {
namespace {

struct Painter {
  GtkWidget* view = nullptr;
  // What the view drew in the frame now being drawn (all zero in between),
  // and the whole frame now on the screen.
  cairo_surface_t* drawn = nullptr;
  cairo_surface_t* shown = nullptr;
  int scale = 1;
  bool copy_all = true;
  FirstContentHandler on_first_content;

  ~Painter() {
    for (cairo_surface_t* frame : {drawn, shown}) {
      if (frame)
        cairo_surface_destroy(frame);
    }
  }
};

constexpr const char* kPainterKey = "vesk-changed-area-painter";

MutablePixelFrame frame_of(cairo_surface_t* surface) {
  return {cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
          cairo_image_surface_get_height(surface),
          static_cast<std::size_t>(cairo_image_surface_get_stride(surface))};
}

cairo_surface_t* new_frame(int width_px, int height_px, int scale) {
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_px, height_px);
  cairo_surface_set_device_scale(frame, scale, scale);
  return frame;
}

// Both frames match the window's size in device pixels; new frames start
// all zero (see-through), and the next copy covers the whole window.
void fit_frames(Painter& p, int width, int height, int scale) {
  int width_px = width * scale;
  int height_px = height * scale;
  if (p.shown && p.scale == scale && cairo_image_surface_get_width(p.shown) == width_px &&
      cairo_image_surface_get_height(p.shown) == height_px)
    return;
  for (cairo_surface_t** frame : {&p.drawn, &p.shown}) {
    if (*frame)
      cairo_surface_destroy(*frame);
    *frame = new_frame(width_px, height_px, scale);
  }
  p.scale = scale;
  p.copy_all = true;
}

// `frame` is all zero: the view's pixels land on it as they are.
void draw_view_into(Painter& p, cairo_surface_t* frame) {
  cairo_t* cr = cairo_create(frame);
  GtkAllocation at;
  gtk_widget_get_allocation(p.view, &at);
  cairo_translate(cr, at.x, at.y);
  gtk_widget_draw(p.view, cr);
  cairo_destroy(cr);
  cairo_surface_flush(frame);
}

// Adds the device-pixel rectangles to the path in the window's logical pixels,
// widened to whole logical pixels.
void add_rects(cairo_t* cr, const std::vector<PixelRect>& rects, int scale) {
  for (const PixelRect& r : rects) {
    int x0 = r.x / scale;
    int y0 = r.y / scale;
    int x1 = (r.x + r.width + scale - 1) / scale;
    int y1 = (r.y + r.height + scale - 1) / scale;
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  }
}

// Whether GTK asks for the whole window (the usual case: the view redraws
// all of itself), not only for an exposed part of it.
bool clip_covers(cairo_t* cr, int width, int height) {
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
  bool whole = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1 &&
               clip->rectangles[0].x <= 0 && clip->rectangles[0].y <= 0 &&
               clip->rectangles[0].x + clip->rectangles[0].width >= width &&
               clip->rectangles[0].y + clip->rectangles[0].height >= height;
  cairo_rectangle_list_destroy(clip);
  return whole;
}

gboolean on_draw(GtkWidget* window, cairo_t* cr, gpointer data) {
  Painter& p = *static_cast<Painter*>(data);
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  fit_frames(p, width, height, gtk_widget_get_scale_factor(window));
  draw_view_into(p, p.drawn);
  std::vector<PixelRect> changed = take_drawn(frame_of(p.drawn), frame_of(p.shown));
  shape_to_drawn(GTK_WINDOW(window), frame_of(p.shown), changed, p.copy_all);
  cairo_surface_mark_dirty(p.drawn);
  cairo_surface_mark_dirty(p.shown);
  const bool whole_window = clip_covers(cr, width, height);

  cairo_save(cr);
  if (!p.copy_all) {
    add_rects(cr, changed, p.scale);
    cairo_clip(cr);
  }
  if (p.copy_all || !changed.empty()) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, p.shown, 0, 0);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  // Cairo may hold what was drawn on the window until the next flush; with
  // GTK's double buffer off nothing else flushes it in time.
  cairo_surface_flush(cairo_get_target(cr));
  // Where GTK asked for only a part, the rest of the window still shows an
  // older frame: the whole window is copied again next.
  p.copy_all = !whole_window;
  if (!whole_window)
    gtk_widget_queue_draw(window);

  if (!changed.empty() && p.on_first_content) {
    FirstContentHandler handler = std::move(p.on_first_content);
    p.on_first_content = nullptr;
    handler();
  }
  // The window is drawn: GTK must not draw the view over it again.
  return TRUE;
}

// A mapped or exposed window has lost what was drawn before.
GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  const int type = static_cast<const XEvent*>(native)->type;
  if (type == Expose || type == MapNotify)
    static_cast<Painter*>(data)->copy_all = true;
  return GDK_FILTER_CONTINUE;
}

void on_unrealize(GtkWidget* window, gpointer data) {
  gdk_window_remove_filter(gtk_widget_get_window(window), on_x_event, data);
}

}  // namespace

void paint_changed_areas_only(GtkWindow* window, WebKitWebView* view,
                              FirstContentHandler on_first_content) {
  // Black at the least alpha rather than clear, so that every pixel the
  // compositor draws has some alpha (see kBackdropPixel).
  GdkRGBA backdrop{0, 0, 0, 1.0 / 255};
  webkit_web_view_set_background_color(view, &backdrop);
  auto* painter = new Painter;
  painter->view = GTK_WIDGET(view);
  painter->on_first_content = std::move(on_first_content);
  g_object_set_data_full(G_OBJECT(window), kPainterKey, painter,
                         [](gpointer p) { delete static_cast<Painter*>(p); });
  // The painter copies what changed straight to the window: GTK's own
  // double buffer would send the whole window again.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(GTK_WIDGET(window), FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Wherever the window is new on the screen (mapped, or grown by the
  // placement) and the painter has not drawn yet, the X server shows the
  // window's background: see-through, where it would otherwise keep a copy
  // of what lay behind or white for as long as the main loop is busy (seconds
  // on a first start, while the engine builds its caches).
  XSetWindowBackground(GDK_WINDOW_XDISPLAY(gdk_window), GDK_WINDOW_XID(gdk_window), 0);
  g_signal_connect(window, "draw", G_CALLBACK(on_draw), painter);
  gdk_window_add_filter(gdk_window, on_x_event, painter);
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), painter);
}

}  // namespace vesk
