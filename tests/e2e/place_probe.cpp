// place_probe: records every place a window takes on the screen. It follows
// the window's top-level ancestor (the window manager's frame around it, or
// the window itself when it has none), prints that window's place once it
// listens and then one line for each change the X server reports:
//
//   place_probe 0x3c00007
//   ready 0 549 1920 500
//   place 1920 300 1280 500 412
//
// (x, y, width, height in root pixels; then the milliseconds since it was
// ready when the change came). Runs until it is killed.
// Thread rules: single-threaded.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "x11_window_tree.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: place_probe WINDOW_ID\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "place_probe: no display\n");
    return 2;
  }
  const Window top = vesk::top_level_ancestor(display, std::stoul(argv[1], nullptr, 0));
  if (!top) {
    std::fprintf(stderr, "place_probe: no window %s\n", argv[1]);
    return 2;
  }
  XSelectInput(display, top, StructureNotifyMask);
  // Listening from here on: the place read now is the one every later
  // change starts from.
  XSync(display, False);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, top, &attributes)) {
    std::fprintf(stderr, "place_probe: window %s is gone\n", argv[1]);
    return 2;
  }
  std::printf("ready %d %d %d %d\n", attributes.x, attributes.y, attributes.width,
              attributes.height);
  std::fflush(stdout);
  const auto ready = std::chrono::steady_clock::now();
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ConfigureNotify && event.xconfigure.window == top) {
      const XConfigureEvent& c = event.xconfigure;
      const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - ready);
      std::printf("place %d %d %d %d %lld\n", c.x, c.y, c.width, c.height,
                  static_cast<long long>(since.count()));
      std::fflush(stdout);
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == top) {
      return 0;
    }
  }
}
