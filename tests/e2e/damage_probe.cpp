// damage_probe: watches what a window repaints. For SECONDS, or until it has
// seen COUNT repaints, it collects the X damage rectangles the window reports
// and then prints one line:
//
//   damage events=N area=PIXELS box=X0,Y0,X1,Y1 window=WIDTHxHEIGHT
//
// (box is the union of all rectangles in window pixels, empty as "none").
//   damage_probe 0x3c00007 10
//   damage_probe 0x3c00007 10 2
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

#include <poll.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct DamageTally {
  long events = 0;
  long long area_px = 0;
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;

  void add(const XRectangle& r) {
    ++events;
    area_px += static_cast<long long>(r.width) * r.height;
    if (x1 < x0) {
      x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
      return;
    }
    x0 = std::min<int>(x0, r.x);
    y0 = std::min<int>(y0, r.y);
    x1 = std::max<int>(x1, r.x + r.width);
    y1 = std::max<int>(y1, r.y + r.height);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: damage_probe WINDOW_ID SECONDS [COUNT]\n");
    return 2;
  }
  const Window window = std::stoul(argv[1], nullptr, 0);
  const double seconds = std::stod(argv[2]);
  const long count = argc == 4 ? std::stol(argv[3]) : -1;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "damage_probe: no display\n");
    return 2;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "damage_probe: no DAMAGE extension\n");
    return 2;
  }
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) {
    std::fprintf(stderr, "damage_probe: no window %s\n", argv[1]);
    return 2;
  }
  XDamageCreate(display, window, XDamageReportRawRectangles);
  // A new damage object first reports the whole window once, whatever is
  // drawn: that is not a repaint, so it is read and dropped here.
  XSync(display, False);
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
  }

  DamageTally tally;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  while (true) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_event + XDamageNotify)
        tally.add(reinterpret_cast<XDamageNotifyEvent&>(event).area);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (count >= 0 && tally.events >= count))
      break;
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  std::string box = "none";
  if (tally.x1 >= tally.x0)
    box = std::to_string(tally.x0) + "," + std::to_string(tally.y0) + "," +
          std::to_string(tally.x1) + "," + std::to_string(tally.y1);
  std::printf("damage events=%ld area=%lld box=%s window=%dx%d\n", tally.events, tally.area_px,
              box.c_str(), attributes.width, attributes.height);
  XCloseDisplay(display);
  return 0;
}
