// bench_drawing_xrender_floor: the floor for drawing the pet: plain Xlib and
// XRender, no toolkit and no web engine. One 32-bit window as wide as the
// screen and 500 px high on its bottom edge; the built-in pack's five layers
// composed once into one 192 px sprite, then drawn breathing as the app's idle
// pet does (3.2 s, ease-in-out, translateY(-2px) scale(1.015, 0.985) at the
// peak, from the bottom centre). Each frame clears and redraws only the
// sprite's box, so the X server and the compositing manager see that box.
//
//   bench_drawing_xrender_floor [--fps 60]
//
// The window is named "bench-xrender-floor". Runs until killed.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// Last: Xlib's macros clash with C++ names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

namespace {

constexpr int kHeight = 500;
constexpr int kSpritePx = 192;
constexpr double kBreathSeconds = 3.2;

// CSS ease-in-out, cubic-bezier(0.42, 0, 0.58, 1), solved for x by bisection.
double ease_in_out(double x) {
  auto bezier = [](double t, double p1, double p2) {
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    double mid = (lo + hi) / 2;
    (bezier(mid, 0.42, 0.58) < x ? lo : hi) = mid;
  }
  return bezier((lo + hi) / 2, 0, 1);
}

// 0 at rest, 1 at the peak of a breath; each half eased as the keyframes do.
double breath(double seconds) {
  double phase = std::fmod(seconds, kBreathSeconds) / kBreathSeconds;
  return phase < 0.5 ? ease_in_out(phase * 2) : 1 - ease_in_out(phase * 2 - 1);
}

cairo_surface_t* compose_sprite() {
  const char* layers[] = {"body.png", "head.png", "hair.png", "eyes_open.png", "mouth_closed.png"};
  cairo_surface_t* sprite = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSpritePx, kSpritePx);
  cairo_t* cr = cairo_create(sprite);
  for (const char* name : layers) {
    std::string path = std::string(VESK_PACK_DIR) + "/" + name;
    cairo_surface_t* layer = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(layer) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "xrender_floor: cannot read %s\n", path.c_str());
      std::exit(2);
    }
    double scale = static_cast<double>(kSpritePx) / cairo_image_surface_get_width(layer);
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, layer, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(layer);
  }
  cairo_destroy(cr);
  cairo_surface_flush(sprite);
  return sprite;
}

Picture upload(Display* display, Window window, cairo_surface_t* sprite) {
  Pixmap pixmap = XCreatePixmap(display, window, kSpritePx, kSpritePx, 32);
  XImage* image = XCreateImage(display, nullptr, 32, ZPixmap, 0,
                               reinterpret_cast<char*>(cairo_image_surface_get_data(sprite)),
                               kSpritePx, kSpritePx, 32, cairo_image_surface_get_stride(sprite));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, kSpritePx, kSpritePx);
  XFreeGC(display, gc);
  image->data = nullptr;  // cairo owns the pixels
  XDestroyImage(image);
  XRenderPictFormat* argb = XRenderFindStandardFormat(display, PictStandardARGB32);
  Picture picture = XRenderCreatePicture(display, pixmap, argb, 0, nullptr);
  XRenderSetPictureFilter(display, picture, FilterBilinear, nullptr, 0);
  XFreePixmap(display, pixmap);
  return picture;
}

}  // namespace

int main(int argc, char** argv) {
  double fps = 60;
  if (argc == 3 && std::strcmp(argv[1], "--fps") == 0)
    fps = std::max(1.0, std::atof(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xrender_floor: no display\n");
    return 2;
  }
  const int screen = DefaultScreen(display);
  XVisualInfo wanted{};
  if (!XMatchVisualInfo(display, screen, 32, TrueColor, &wanted)) {
    std::fprintf(stderr, "xrender_floor: no 32-bit visual\n");
    return 2;
  }
  const int width = DisplayWidth(display, screen);
  XSetWindowAttributes attributes{};
  attributes.colormap =
      XCreateColormap(display, RootWindow(display, screen), wanted.visual, AllocNone);
  attributes.border_pixel = 0;
  attributes.background_pixel = 0;
  Window window =
      XCreateWindow(display, RootWindow(display, screen), 0,
                    DisplayHeight(display, screen) - kHeight, width, kHeight, 0, 32, InputOutput,
                    wanted.visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
  XStoreName(display, window, "bench-xrender-floor");
  XClassHint class_hint{const_cast<char*>("bench-xrender-floor"), const_cast<char*>("Bench")};
  XSetClassHint(display, window, &class_hint);
  XWMHints wm_hints{};
  wm_hints.flags = InputHint | StateHint;
  wm_hints.input = False;
  wm_hints.initial_state = NormalState;
  XSetWMHints(display, window, &wm_hints);
  // No frame: the Motif hints every window manager reads.
  long hints[5] = {2, 0, 0, 0, 0};
  Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  XMapWindow(display, window);

  cairo_surface_t* sprite = compose_sprite();
  Picture source = upload(display, window, sprite);
  XRenderPictFormat* format = XRenderFindVisualFormat(display, wanted.visual);
  Picture target = XRenderCreatePicture(display, window, format, 0, nullptr);
  const XRenderColor none{0, 0, 0, 0};

  // The sprite stands at the right like the app's pet at 95 %, on the bottom edge.
  const int left = width - 40 - 9 - kSpritePx;
  const int top = kHeight - kSpritePx;
  const auto start = std::chrono::steady_clock::now();
  const auto frame = std::chrono::duration<double>(1.0 / fps);
  auto next = start;
  // The breathing pet stays inside its box widened by 4 px on each side.
  const int margin = 4;
  while (true) {
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double k = breath(seconds);
    double sx = 1 + 0.015 * k, sy = 1 - 0.015 * k, dy = -2 * k;
    // Destination point (x, y) of the box samples the sprite at the inverse
    // of: scale about the bottom centre, then move up by dy.
    XTransform inverse{};
    inverse.matrix[0][0] = XDoubleToFixed(1 / sx);
    inverse.matrix[0][2] = XDoubleToFixed(kSpritePx / 2.0 - kSpritePx / 2.0 / sx);
    inverse.matrix[1][1] = XDoubleToFixed(1 / sy);
    inverse.matrix[1][2] = XDoubleToFixed(kSpritePx - (kSpritePx + dy) / sy);
    inverse.matrix[2][2] = XDoubleToFixed(1);
    XRenderSetPictureTransform(display, source, &inverse);
    XRenderFillRectangle(display, PictOpSrc, target, &none, left - margin, top - margin,
                         kSpritePx + 2 * margin, kSpritePx + margin);
    XRenderComposite(display, PictOpOver, source, None, target, 0, 0, 0, 0, left, top, kSpritePx,
                     kSpritePx);
    XFlush(display);
    next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame);
    std::this_thread::sleep_until(next);
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
  }
}
