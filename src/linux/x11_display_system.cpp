#include "x11_display_system.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace vesk {
namespace {

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

constexpr uint32_t kAllDesktops = 0xFFFFFFFFu;
constexpr std::size_t kClassNameChars = 63;

struct Atoms {
  xcb_atom_t client_list_stacking, active_window, wm_state, state_hidden, state_fullscreen,
      window_type, type_dock, type_desktop, type_utility, wm_name, utf8_string, frame_extents,
      workarea, current_desktop, wm_desktop, resource_manager;
};

std::string utf8_prefix(std::string text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars)
        return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

class X11Display;

// What the scan's rules ask of one client window, read for all clients at
// once with pipelined requests (one wait for the whole list, not one per fact).
struct ClientFacts {
  bool visible = false;
  std::vector<uint32_t> states;
  std::vector<uint32_t> types;
  std::vector<uint32_t> desktop;
  std::vector<uint32_t> extents;
  int32_t title_length = 0;
  std::string wm_class;
  std::optional<ScreenRect> rect;
};

// Facts of one client window.
class X11Probe : public WindowProbe {
 public:
  X11Probe(X11Display& x, xcb_window_t window, const ClientFacts& facts)
      : m_x(x), m_window(window), m_facts(facts) {}
  NativeWindow handle() const override { return m_window; }
  bool visible() override { return m_facts.visible; }
  bool minimized() override;
  bool cloaked() override;
  uint32_t extended_styles() override;
  int32_t title_length() override { return m_facts.title_length; }
  std::string class_name() override;
  std::optional<ScreenRect> rect() override { return m_facts.rect; }
  bool full_caption() override { return m_facts.extents.size() == 4 && m_facts.extents[2] > 0; }

 private:
  X11Display& m_x;
  xcb_window_t m_window;
  const ClientFacts& m_facts;
};

class X11Display : public DisplaySystem {
 public:
  X11Display(Display* xlib, xcb_connection_t* conn, xcb_window_t root)
      : m_xlib(xlib), m_conn(conn), m_root(root) {
    intern_atoms();
  }
  ~X11Display() override {
    xcb_disconnect(m_conn);
    XCloseDisplay(m_xlib);
  }

  std::vector<MonitorEntry> enumerate_monitors() override {
    std::lock_guard lock(m_mutex);
    std::vector<MonitorEntry> out;
    auto workarea = current_workarea();
    int count = 0;
    XRRMonitorInfo* infos = XRRGetMonitors(m_xlib, DefaultRootWindow(m_xlib), True, &count);
    for (int i = 0; infos && i < count; ++i) {
      const auto& info = infos[i];
      ScreenRect monitor{info.x, info.y, info.x + info.width, info.y + info.height};
      ScreenRect work = monitor;
      if (workarea) {
        ScreenRect inside = intersect(monitor, *workarea);
        if (inside.left < inside.right && inside.top < inside.bottom)
          work = inside;
      }
      char* name = XGetAtomName(m_xlib, info.name);
      out.push_back(make_entry(name ? name : "", info.primary != 0, work, monitor));
      if (name)
        XFree(name);
    }
    if (infos)
      XRRFreeMonitors(infos);
    // With no primary output set, X treats the first monitor as the primary.
    if (!out.empty() &&
        std::none_of(out.begin(), out.end(), [](const MonitorEntry& m) { return m.is_primary; }))
      out.front().is_primary = true;
    return out;
  }

  std::optional<MonitorRects> primary_monitor_rects() override {
    std::lock_guard lock(m_mutex);
    auto geometry =
        reply(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, m_root), nullptr));
    if (!geometry)
      return std::nullopt;
    ScreenRect screen{0, 0, geometry->width, geometry->height};
    return MonitorRects{screen, screen};
  }

  std::optional<uint32_t> window_dpi(NativeWindow window) override {
    std::lock_guard lock(m_mutex);
    if (!window_exists(static_cast<xcb_window_t>(window)))
      return std::nullopt;
    std::string resources = string_property(m_root, m_atoms.resource_manager, XCB_ATOM_STRING);
    auto at = resources.find("Xft.dpi:");
    if (at == std::string::npos)
      return 96u;
    double dpi = std::atof(resources.c_str() + at + 8);
    return dpi > 0 ? static_cast<uint32_t>(dpi + 0.5) : 96u;
  }

  // The shell keeps track of its own windows' geometry on Linux, so moves go
  // through it; nothing is done here.
  MoveOutcome set_window_pos_no_activate(NativeWindow, int32_t, int32_t, int32_t,
                                         int32_t) override {
    return MoveOutcome::NotNative;
  }

  std::optional<ClientPoint> cursor_in_client(NativeWindow window) override {
    std::lock_guard lock(m_mutex);
    auto pointer = reply(xcb_query_pointer_reply(
        m_conn, xcb_query_pointer(m_conn, static_cast<xcb_window_t>(window)), nullptr));
    if (!pointer || !pointer->same_screen)
      return std::nullopt;
    return ClientPoint{pointer->win_x, pointer->win_y};
  }

  std::optional<int> notification_state() override {
    std::lock_guard lock(m_mutex);
    auto active = active_window();
    if (active) {
      auto states = cardinals(static_cast<xcb_window_t>(*active), m_atoms.wm_state, XCB_ATOM_ATOM);
      if (std::find(states.begin(), states.end(), m_atoms.state_fullscreen) != states.end())
        return kNotificationFullScreenD3d;
    }
    return kNotificationAcceptsNotifications;
  }

  std::optional<NativeWindow> foreground_window() override {
    std::lock_guard lock(m_mutex);
    return active_window();
  }

  std::optional<ScreenRect> window_rect(NativeWindow window) override {
    std::lock_guard lock(m_mutex);
    return frame_rect(static_cast<xcb_window_t>(window));
  }

  void scan_top_level_windows(const WindowVisitor& visit) override {
    std::lock_guard lock(m_mutex);
    auto clients = cardinals(m_root, m_atoms.client_list_stacking, XCB_ATOM_WINDOW);
    m_current_desktop = std::nullopt;
    auto desktop = cardinals(m_root, m_atoms.current_desktop, XCB_ATOM_CARDINAL);
    if (!desktop.empty())
      m_current_desktop = desktop[0];
    auto facts = prefetch(clients);
    // The stacking list runs bottom to top; the scan goes top to bottom.
    for (std::size_t i = clients.size(); i-- > 0;) {
      X11Probe probe(*this, clients[i], facts[i]);
      if (visit(probe) == ScanStep::Stop)
        return;
    }
  }

  std::vector<ClientFacts> prefetch(const std::vector<uint32_t>& clients) {
    struct Cookies {
      xcb_get_window_attributes_cookie_t attributes;
      xcb_get_property_cookie_t states, types, desktop, extents, name, legacy_name, wm_class;
      xcb_get_geometry_cookie_t geometry;
      xcb_translate_coordinates_cookie_t origin;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(clients.size());
    for (xcb_window_t w : clients) {
      auto property = [&](xcb_atom_t atom, xcb_atom_t type, uint32_t length) {
        return xcb_get_property(m_conn, 0, w, atom, type, 0, length);
      };
      cookies.push_back(
          {xcb_get_window_attributes(m_conn, w), property(m_atoms.wm_state, XCB_ATOM_ATOM, 64),
           property(m_atoms.window_type, XCB_ATOM_ATOM, 64),
           property(m_atoms.wm_desktop, XCB_ATOM_CARDINAL, 1),
           property(m_atoms.frame_extents, XCB_ATOM_CARDINAL, 4),
           property(m_atoms.wm_name, m_atoms.utf8_string, 0),
           property(XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0),
           property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64), xcb_get_geometry(m_conn, w),
           xcb_translate_coordinates(m_conn, w, m_root, 0, 0)});
    }
    std::vector<ClientFacts> facts(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
      const Cookies& c = cookies[i];
      ClientFacts& f = facts[i];
      auto attributes = reply(xcb_get_window_attributes_reply(m_conn, c.attributes, nullptr));
      f.visible = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      f.states = cardinals_reply(c.states);
      f.types = cardinals_reply(c.types);
      f.desktop = cardinals_reply(c.desktop);
      f.extents = cardinals_reply(c.extents);
      uint32_t name_length = length_reply(c.name);
      uint32_t legacy_length = length_reply(c.legacy_name);
      f.title_length = static_cast<int32_t>(name_length != 0 ? name_length : legacy_length);
      f.wm_class = string_reply(c.wm_class);
      auto geometry = reply(xcb_get_geometry_reply(m_conn, c.geometry, nullptr));
      auto origin = reply(xcb_translate_coordinates_reply(m_conn, c.origin, nullptr));
      if (geometry && origin)
        f.rect =
            with_frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height, f.extents);
    }
    return facts;
  }

  std::vector<uint32_t> cardinals_reply(xcb_get_property_cookie_t cookie) {
    auto r = reply(xcb_get_property_reply(m_conn, cookie, nullptr));
    if (!r || r->format != 32)
      return {};
    int length = xcb_get_property_value_length(r.get()) / 4;
    std::vector<uint32_t> values(static_cast<std::size_t>(std::max(length, 0)));
    if (!values.empty())
      std::memcpy(values.data(), xcb_get_property_value(r.get()), values.size() * 4);
    return values;
  }

  std::string string_reply(xcb_get_property_cookie_t cookie) {
    auto r = reply(xcb_get_property_reply(m_conn, cookie, nullptr));
    if (!r || r->format != 8)
      return {};
    auto* data = static_cast<const char*>(xcb_get_property_value(r.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
  }

  // The property's full length in bytes, from a request for none of it.
  uint32_t length_reply(xcb_get_property_cookie_t cookie) {
    auto r = reply(xcb_get_property_reply(m_conn, cookie, nullptr));
    if (!r || r->format != 8)
      return 0;
    return r->bytes_after;
  }

  static ScreenRect with_frame(int32_t x, int32_t y, int32_t width, int32_t height,
                               const std::vector<uint32_t>& extents) {
    int32_t l = 0, r = 0, t = 0, b = 0;
    if (extents.size() == 4) {
      l = static_cast<int32_t>(extents[0]);
      r = static_cast<int32_t>(extents[1]);
      t = static_cast<int32_t>(extents[2]);
      b = static_cast<int32_t>(extents[3]);
    }
    return ScreenRect{x - l, y - t, x + width + r, y + height + b};
  }

  // Helpers for the probe; called with the mutex held.
  template <class T>
  static XcbReply<T> reply(T* raw) {
    return XcbReply<T>(raw);
  }

  std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    return cardinals_reply(xcb_get_property(m_conn, 0, window, property, type, 0, 1024));
  }

  std::string string_property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    auto r = reply(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, window, property, type, 0, 65536), nullptr));
    if (!r || r->format != 8)
      return {};
    auto* data = static_cast<const char*>(xcb_get_property_value(r.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
  }

  bool window_exists(xcb_window_t window) {
    return reply(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr)) !=
           nullptr;
  }

  std::optional<NativeWindow> active_window() {
    auto active = cardinals(m_root, m_atoms.active_window, XCB_ATOM_WINDOW);
    NativeWindow first = active.empty() ? 0 : active.front();
    if (first == 0)
      return std::nullopt;
    return first;
  }

  // The window's outer rectangle including the window manager's frame.
  std::optional<ScreenRect> frame_rect(xcb_window_t window) {
    auto geometry_cookie = xcb_get_geometry(m_conn, window);
    auto translate_cookie = xcb_translate_coordinates(m_conn, window, m_root, 0, 0);
    auto geometry = reply(xcb_get_geometry_reply(m_conn, geometry_cookie, nullptr));
    auto origin = reply(xcb_translate_coordinates_reply(m_conn, translate_cookie, nullptr));
    if (!geometry || !origin)
      return std::nullopt;
    auto extents = cardinals(window, m_atoms.frame_extents, XCB_ATOM_CARDINAL);
    return with_frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height, extents);
  }

  xcb_connection_t* conn() { return m_conn; }
  const Atoms& atoms() const { return m_atoms; }
  std::optional<uint32_t> current_desktop() const { return m_current_desktop; }

 private:
  static MonitorEntry make_entry(std::string name, bool primary, ScreenRect work,
                                 ScreenRect monitor) {
    MonitorEntry entry;
    entry.device_name = std::move(name);
    entry.is_primary = primary;
    entry.width = monitor.right - monitor.left;
    entry.height = monitor.bottom - monitor.top;
    entry.work_rect = work;
    entry.monitor_rect = monitor;
    return entry;
  }

  std::optional<ScreenRect> current_workarea() {
    auto areas = cardinals(m_root, m_atoms.workarea, XCB_ATOM_CARDINAL);
    if (areas.size() < 4)
      return std::nullopt;
    auto desktop = cardinals(m_root, m_atoms.current_desktop, XCB_ATOM_CARDINAL);
    std::size_t index = desktop.empty() ? 0 : desktop[0];
    if (index * 4 + 4 > areas.size())
      index = 0;
    auto v = [&](std::size_t i) { return static_cast<int32_t>(areas[index * 4 + i]); };
    return ScreenRect{v(0), v(1), v(0) + v(2), v(1) + v(3)};
  }

  void intern_atoms() {
    const char* names[] = {"_NET_CLIENT_LIST_STACKING",
                           "_NET_ACTIVE_WINDOW",
                           "_NET_WM_STATE",
                           "_NET_WM_STATE_HIDDEN",
                           "_NET_WM_STATE_FULLSCREEN",
                           "_NET_WM_WINDOW_TYPE",
                           "_NET_WM_WINDOW_TYPE_DOCK",
                           "_NET_WM_WINDOW_TYPE_DESKTOP",
                           "_NET_WM_WINDOW_TYPE_UTILITY",
                           "_NET_WM_NAME",
                           "UTF8_STRING",
                           "_NET_FRAME_EXTENTS",
                           "_NET_WORKAREA",
                           "_NET_CURRENT_DESKTOP",
                           "_NET_WM_DESKTOP",
                           "RESOURCE_MANAGER"};
    constexpr std::size_t n = sizeof(names) / sizeof(names[0]);
    xcb_intern_atom_cookie_t cookies[n];
    for (std::size_t i = 0; i < n; ++i)
      cookies[i] =
          xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    xcb_atom_t* out[] = {&m_atoms.client_list_stacking,
                         &m_atoms.active_window,
                         &m_atoms.wm_state,
                         &m_atoms.state_hidden,
                         &m_atoms.state_fullscreen,
                         &m_atoms.window_type,
                         &m_atoms.type_dock,
                         &m_atoms.type_desktop,
                         &m_atoms.type_utility,
                         &m_atoms.wm_name,
                         &m_atoms.utf8_string,
                         &m_atoms.frame_extents,
                         &m_atoms.workarea,
                         &m_atoms.current_desktop,
                         &m_atoms.wm_desktop,
                         &m_atoms.resource_manager};
    for (std::size_t i = 0; i < n; ++i) {
      auto r = reply(xcb_intern_atom_reply(m_conn, cookies[i], nullptr));
      *out[i] = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
  }

  std::mutex m_mutex;
  Display* m_xlib;
  xcb_connection_t* m_conn;
  xcb_window_t m_root;
  Atoms m_atoms{};
  std::optional<uint32_t> m_current_desktop;
};

bool X11Probe::minimized() {
  const auto& s = m_facts.states;
  return std::find(s.begin(), s.end(), m_x.atoms().state_hidden) != s.end();
}

// A window on another virtual desktop is the counterpart of a cloaked one.
bool X11Probe::cloaked() {
  auto current = m_x.current_desktop();
  const auto& desktop = m_facts.desktop;
  return current && !desktop.empty() && desktop[0] != kAllDesktops && desktop[0] != *current;
}

// Docks, desktops and utility windows take the place of tool windows.
uint32_t X11Probe::extended_styles() {
  const auto& a = m_x.atoms();
  for (auto type : m_facts.types)
    if (type == a.type_dock || type == a.type_desktop || type == a.type_utility)
      return static_cast<uint32_t>(ExtendedStyle::ToolWindow);
  return 0;
}

// WM_CLASS holds the instance and the class name, each ending in a zero.
std::string X11Probe::class_name() {
  const std::string& value = m_facts.wm_class;
  auto first_end = value.find('\0');
  if (first_end == std::string::npos)
    return utf8_prefix(value, kClassNameChars);
  std::string name = value.substr(first_end + 1);
  auto second_end = name.find('\0');
  if (second_end != std::string::npos)
    name.resize(second_end);
  return utf8_prefix(name, kClassNameChars);
}

}  // namespace

std::unique_ptr<DisplaySystem> make_x11_display_system(const char* display_name) {
  Display* xlib = XOpenDisplay(display_name);
  if (!xlib)
    return nullptr;
  int screen_number = 0;
  xcb_connection_t* conn = xcb_connect(display_name, &screen_number);
  if (xcb_connection_has_error(conn)) {
    xcb_disconnect(conn);
    XCloseDisplay(xlib);
    return nullptr;
  }
  auto iter = xcb_setup_roots_iterator(xcb_get_setup(conn));
  for (int i = 0; i < screen_number && iter.rem; ++i)
    xcb_screen_next(&iter);
  return std::make_unique<X11Display>(xlib, conn, iter.data->root);
}

}  // namespace vesk
