#include "x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <regex>

#include "shell_harness.h"
#include "x11_window_tree.h"

namespace vesk::testing {
namespace {

std::string after(const std::string& text, const std::string& marker) {
  auto pos = text.find(marker);
  return pos == std::string::npos ? std::string() : text.substr(pos + marker.size());
}

std::string line_value(const std::string& text, const std::string& key) {
  std::regex pattern(key + R"(:\s*(\S+))");
  std::smatch match;
  return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

}  // namespace

std::string wm_state(uintptr_t xid) {
  return after(command_output("xprop -id " + std::to_string(xid) + " _NET_WM_STATE"), "= ");
}

std::string frame_extents(uintptr_t xid) {
  return after(command_output("xprop -id " + std::to_string(xid) + " _NET_FRAME_EXTENTS"), "= ");
}

uintptr_t active_window() {
  std::string text = after(command_output("xprop -root _NET_ACTIVE_WINDOW"), "# ");
  if (text.empty())
    return 0;
  return static_cast<uintptr_t>(std::stoull(text, nullptr, 16));
}

std::string map_state(uintptr_t xid) {
  return line_value(command_output("xwininfo -id " + std::to_string(xid)), "Map State");
}

int window_depth(uintptr_t xid) {
  std::string depth = line_value(command_output("xwininfo -id " + std::to_string(xid)), "Depth");
  return depth.empty() ? 0 : std::stoi(depth);
}

std::string wm_name(uintptr_t xid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return {};
  std::string name;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, static_cast<Window>(xid),
                         XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &left,
                         &data) == Success &&
      data) {
    name.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  XCloseDisplay(display);
  return name;
}

bool fixed_size(uintptr_t xid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  XSizeHints hints{};
  long supplied = 0;
  bool fixed = XGetWMNormalHints(display, static_cast<Window>(xid), &hints, &supplied) &&
               (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
               hints.min_width == hints.max_width && hints.min_height == hints.max_height;
  XCloseDisplay(display);
  return fixed;
}

std::string size_hints(uintptr_t xid) {
  return command_output("xprop -id " + std::to_string(xid) + " WM_NORMAL_HINTS");
}

uint32_t window_pixel(uintptr_t xid, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return 0;
  uint32_t pixel = 0;
  if (XImage* image =
          XGetImage(display, static_cast<Window>(xid), x, y, 1, 1, AllPlanes, ZPixmap)) {
    pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return pixel;
}

void request_close(uintptr_t xid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(xid);
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // sent by a pager: the user's own request
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

PlaceRecord::PlaceRecord(uintptr_t xid) {
  Display* display = XOpenDisplay(nullptr);
  m_display = display;
  if (!display)
    return;
  Window current = top_level_ancestor(display, xid);
  if (current == 0)
    current = xid;
  m_top = current;
  XSelectInput(display, current, StructureNotifyMask);
  XSync(display, False);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, current, &attributes))
    m_start = {attributes.x, attributes.y, attributes.width, attributes.height};
}

PlaceRecord::~PlaceRecord() {
  if (m_display)
    XCloseDisplay(static_cast<Display*>(m_display));
}

std::string describe(const std::vector<ScreenPlace>& places) {
  std::string text;
  for (const ScreenPlace& p : places)
    text += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.width) +
            "x" + std::to_string(p.height) + ")";
  return text;
}

std::vector<ScreenPlace> PlaceRecord::until(const ScreenPlace& end,
                                            std::chrono::milliseconds timeout) {
  std::vector<ScreenPlace> places;
  auto* display = static_cast<Display*>(m_display);
  if (!display)
    return places;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (places.empty() || !(places.back() == end)) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ConfigureNotify && event.xconfigure.window == m_top) {
        const XConfigureEvent& c = event.xconfigure;
        places.push_back({c.x, c.y, c.width, c.height});
      }
    }
    if (!places.empty() && places.back() == end)
      break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  return places;
}

}  // namespace vesk::testing
