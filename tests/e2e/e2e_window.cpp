// A plain X11 window for the end-to-end journeys: a window below the overlay
// that reports the clicks it receives, or a full-screen window as a game or
// video player would open it.
//
//   e2e_window "E2E Below" 0 0 1920 1080          # prints "click 960 1040"
//   e2e_window "E2E Fullscreen" 0 0 800 600 fullscreen
//
// Prints "mapped" once the window is shown and one "click X Y" line (root
// coordinates) per button press; runs until it is killed.
// Thread rules: single-threaded.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void ask_for_fullscreen(Display* display, Window window) {
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&fullscreen), 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: e2e_window TITLE X Y WIDTH HEIGHT [fullscreen]\n");
    return 2;
  }
  const std::string title = argv[1];
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  const bool fullscreen = argc > 6 && std::strcmp(argv[6], "fullscreen") == 0;

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height),
                                      0, BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, title.c_str());
  XClassHint class_hint{const_cast<char*>("e2e_window"), const_cast<char*>("E2eWindow")};
  XSetClassHint(display, window, &class_hint);
  XSizeHints size_hints{};
  size_hints.flags = USPosition | USSize;
  size_hints.x = x;
  size_hints.y = y;
  size_hints.width = width;
  size_hints.height = height;
  XSetWMNormalHints(display, window, &size_hints);
  if (fullscreen)
    ask_for_fullscreen(display, window);
  XSelectInput(display, window, ButtonPressMask | StructureNotifyMask);
  XMapWindow(display, window);

  bool announced = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !announced) {
      announced = true;
      std::printf("mapped\n");
      std::fflush(stdout);
    } else if (event.type == ButtonPress) {
      std::printf("click %d %d\n", event.xbutton.x_root, event.xbutton.y_root);
      std::fflush(stdout);
    }
  }
}
