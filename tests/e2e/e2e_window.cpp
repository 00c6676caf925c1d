// A plain X11 window for the end-to-end journeys: a window below the overlay
// that reports the clicks it receives, a full-screen window as a game or
// video player would open it, a borderless window (its decorations turned
// off, as games and video players draw theirs) with or without the
// full-screen state, or a panel along the top or bottom screen edge that
// reserves its strip of the screen as desktop panels do.
//
//   e2e_window "E2E Below" 0 0 1920 1080          # prints "click 960 1040"
//   e2e_window "E2E Fullscreen" 0 0 800 600 fullscreen
//   e2e_window "E2E Borderless" 0 0 1920 1080 borderless [fullscreen]
//   e2e_window "E2E Panel" 0 1039 1920 41 panel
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

// Motif hints that turn every decoration of the window manager's off.
void ask_for_no_decorations(Display* display, Window window) {
  Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  long value[5] = {1L << 1, 0, 0, 0, 0};  // flags: the decorations count; decorations: none
  XChangeProperty(display, window, hints, hints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(value), 5);
}

// A dock window with a partial strut: the window manager keeps other windows'
// work area clear of it. A panel at the top reserves its bottom edge from the
// screen's top, any other one the strip from its top edge to the screen's end.
void make_panel(Display* display, Window window, int x, int y, int width, int height) {
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&dock), 1);
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  long strut[12] = {};  // left, right, top, bottom, then the start and end of each
  if (y == 0) {
    strut[2] = height;
    strut[8] = x;
    strut[9] = x + width - 1;
  } else {
    strut[3] = screen_height - y;
    strut[10] = x;
    strut[11] = x + width - 1;
  }
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr,
                 "usage: e2e_window TITLE X Y WIDTH HEIGHT [fullscreen] [borderless] [panel]\n");
    return 2;
  }
  const std::string title = argv[1];
  const int x = std::atoi(argv[2]);
  const int y = std::atoi(argv[3]);
  const int width = std::atoi(argv[4]);
  const int height = std::atoi(argv[5]);
  auto asked = [&](const char* word) {
    for (int i = 6; i < argc; ++i)
      if (std::strcmp(argv[i], word) == 0)
        return true;
    return false;
  };
  const bool fullscreen = asked("fullscreen");
  const bool borderless = asked("borderless");
  const bool panel = asked("panel");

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
  if (borderless)
    ask_for_no_decorations(display, window);
  if (panel)
    make_panel(display, window, x, y, width, height);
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
