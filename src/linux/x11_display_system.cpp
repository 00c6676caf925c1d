#include "linux/x11_display_system.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "linux/panel_struts.h"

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
      workarea, current_desktop, wm_desktop, strut, strut_partial, supporting_wm_check, supported,
      state_above;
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

// One client window in the cache, with what X events have made stale since
// its facts were read.
struct CachedClient {
  xcb_window_t window = 0;
  bool geometry_stale = true;
  bool details_stale = true;
  ClientFacts facts;
};

constexpr uint32_t kClientEventMask =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
// Substructure events tell when an override-redirect window (one the window
// manager never sees) is mapped, moved or closed.
constexpr uint32_t kRootEventMask = XCB_EVENT_MASK_PROPERTY_CHANGE |
                                    XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;

enum class Fact { Geometry = 1, Details };

struct GeometryCookies {
  xcb_get_property_cookie_t extents;
  xcb_get_geometry_cookie_t geometry;
  xcb_translate_coordinates_cookie_t origin;
};

struct DetailCookies {
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_property_cookie_t states, types, desktop, name, legacy_name, wm_class;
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
  X11Display(Display* xlib, xcb_connection_t* conn, xcb_window_t root,
             std::chrono::milliseconds full_refresh_every)
      : m_xlib(xlib), m_conn(conn), m_root(root), m_full_refresh_every(full_refresh_every) {
    intern_atoms();
    // The caches below follow these events; they are read at the start of
    // every call that uses a cache.
    xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &kRootEventMask);
    xcb_flush(m_conn);
    int event_base = 0, error_base = 0;
    if (XRRQueryExtension(m_xlib, &event_base, &error_base))
      XRRSelectInput(m_xlib, DefaultRootWindow(m_xlib),
                     RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                         RROutputPropertyNotifyMask);
    XFlush(m_xlib);
  }
  ~X11Display() override {
    xcb_disconnect(m_conn);
    XCloseDisplay(m_xlib);
  }

  std::vector<MonitorEntry> enumerate_monitors() override {
    std::lock_guard lock(m_mutex);
    catch_up();
    if (m_monitors_stale) {
      m_monitors = read_monitors();
      m_monitors_stale = false;
    }
    return m_monitors;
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

  // X keeps no DPI per window: the toolkit decides the scale a window is drawn
  // at, so the shell's scale factor stands for it.
  std::optional<uint32_t> window_dpi(NativeWindow) override { return std::nullopt; }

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
    catch_up();
    auto active = cached_active_window();
    if (active) {
      auto window = static_cast<xcb_window_t>(*active);
      bool full_screen = false;
      if (CachedClient* client = fresh_client(window, Fact::Details)) {
        const auto& s = client->facts.states;
        full_screen = std::find(s.begin(), s.end(), m_atoms.state_fullscreen) != s.end();
      } else {
        auto states = cardinals(window, m_atoms.wm_state, XCB_ATOM_ATOM);
        full_screen =
            std::find(states.begin(), states.end(), m_atoms.state_fullscreen) != states.end();
      }
      if (full_screen)
        return kNotificationFullScreenD3d;
    }
    return kNotificationAcceptsNotifications;
  }

  bool keeps_window_above(NativeWindow window) override {
    std::lock_guard lock(m_mutex);
    auto attributes = reply(xcb_get_window_attributes_reply(
        m_conn, xcb_get_window_attributes(m_conn, static_cast<xcb_window_t>(window)), nullptr));
    // A window no window manager handles (the overlay in a Wayland session)
    // stays above the managed windows of its X server.
    if (attributes && attributes->override_redirect)
      return true;
    return window_manager_supports(m_atoms.state_above);
  }

  // The scan reads the window manager's _NET_CLIENT_LIST_STACKING.
  bool sees_other_windows() override {
    std::lock_guard lock(m_mutex);
    return window_manager_supports(m_atoms.client_list_stacking);
  }

  std::optional<NativeWindow> foreground_window() override {
    std::lock_guard lock(m_mutex);
    catch_up();
    return cached_active_window();
  }

  std::optional<ScreenRect> window_rect(NativeWindow window) override {
    std::lock_guard lock(m_mutex);
    catch_up();
    if (CachedClient* client = fresh_client(static_cast<xcb_window_t>(window), Fact::Geometry))
      return client->facts.rect;
    return frame_rect(static_cast<xcb_window_t>(window));
  }

  // What the user sees: the override-redirect windows first (games and video
  // players that bypass the window manager, drawn above its windows), then the
  // window manager's clients, each from top to bottom.
  void scan_top_level_windows(const WindowVisitor& visit,
                              const std::optional<CoverFilter>& only_covering) override {
    std::lock_guard lock(m_mutex);
    catch_up();
    refresh_client_list();
    refresh_overrides();
    if (m_desktop_stale) {
      m_current_desktop = std::nullopt;
      auto desktop = cardinals(m_root, m_atoms.current_desktop, XCB_ATOM_CARDINAL);
      if (!desktop.empty())
        m_current_desktop = desktop[0];
      m_desktop_stale = false;
    }
    if (scan_list(m_overrides, visit, only_covering) == ScanStep::Stop)
      return;
    scan_list(m_clients, visit, only_covering);
  }

  // Visits `list` (bottom to top) from its top, reading stale facts first.
  ScanStep scan_list(std::vector<CachedClient>& list, const WindowVisitor& visit,
                     const std::optional<CoverFilter>& only_covering) {
    m_wanted.clear();
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].geometry_stale)
        m_wanted.push_back(i);
    prefetch_geometry(list, m_wanted);
    // Only windows that can still qualify need their other facts.
    m_wanted.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto& rect = list[i].facts.rect;
      if (!only_covering || (rect && covers(*rect, *only_covering)))
        m_wanted.push_back(i);
    }
    m_stale.clear();
    for (std::size_t i : m_wanted)
      if (list[i].details_stale)
        m_stale.push_back(i);
    prefetch_details(list, m_stale);
    for (std::size_t k = m_wanted.size(); k-- > 0;) {
      CachedClient& client = list[m_wanted[k]];
      X11Probe probe(*this, client.window, client.facts);
      if (visit(probe) == ScanStep::Stop)
        return ScanStep::Stop;
    }
    return ScanStep::Continue;
  }

  static bool covers(const ScreenRect& r, const CoverFilter& filter) {
    const ScreenRect& m = filter.monitor;
    int64_t t = filter.tolerance;
    return r.left <= m.left + t && r.top <= m.top + t && r.right >= m.right - t &&
           r.bottom >= m.bottom - t;
  }

  // Pipelined: every request goes out before the first reply is read.
  void prefetch_geometry(std::vector<CachedClient>& list, const std::vector<std::size_t>& which) {
    m_geometry_cookies.clear();
    for (std::size_t i : which) {
      xcb_window_t w = list[i].window;
      m_geometry_cookies.push_back(
          {xcb_get_property(m_conn, 0, w, m_atoms.frame_extents, XCB_ATOM_CARDINAL, 0, 4),
           xcb_get_geometry(m_conn, w), xcb_translate_coordinates(m_conn, w, m_root, 0, 0)});
    }
    for (std::size_t k = 0; k < which.size(); ++k) {
      const GeometryCookies& c = m_geometry_cookies[k];
      CachedClient& client = list[which[k]];
      ClientFacts& f = client.facts;
      f.extents = cardinals_reply(c.extents);
      auto geometry = reply(xcb_get_geometry_reply(m_conn, c.geometry, nullptr));
      auto origin = reply(xcb_translate_coordinates_reply(m_conn, c.origin, nullptr));
      f.rect = std::nullopt;
      if (geometry && origin)
        f.rect =
            with_frame(origin->dst_x, origin->dst_y, geometry->width, geometry->height, f.extents);
      client.geometry_stale = false;
    }
  }

  void prefetch_details(std::vector<CachedClient>& list, const std::vector<std::size_t>& which) {
    m_detail_cookies.clear();
    for (std::size_t i : which) {
      xcb_window_t w = list[i].window;
      auto property = [&](xcb_atom_t atom, xcb_atom_t type, uint32_t length) {
        return xcb_get_property(m_conn, 0, w, atom, type, 0, length);
      };
      m_detail_cookies.push_back({xcb_get_window_attributes(m_conn, w),
                                  property(m_atoms.wm_state, XCB_ATOM_ATOM, 64),
                                  property(m_atoms.window_type, XCB_ATOM_ATOM, 64),
                                  property(m_atoms.wm_desktop, XCB_ATOM_CARDINAL, 1),
                                  property(m_atoms.wm_name, m_atoms.utf8_string, 0),
                                  property(XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0),
                                  property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64)});
    }
    for (std::size_t k = 0; k < which.size(); ++k) {
      const DetailCookies& c = m_detail_cookies[k];
      CachedClient& client = list[which[k]];
      ClientFacts& f = client.facts;
      auto attributes = reply(xcb_get_window_attributes_reply(m_conn, c.attributes, nullptr));
      // Only what a person can see: an input-only window (a window
      // manager's guard over the screen, an input catcher) has no pixels.
      f.visible = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                  attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
      f.states = cardinals_reply(c.states);
      f.types = cardinals_reply(c.types);
      f.desktop = cardinals_reply(c.desktop);
      uint32_t name_length = length_reply(c.name);
      uint32_t legacy_length = length_reply(c.legacy_name);
      f.title_length = static_cast<int32_t>(name_length != 0 ? name_length : legacy_length);
      f.wm_class = string_reply(c.wm_class);
      client.details_stale = false;
    }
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

  // Reads the events that have arrived (without waiting for more) and marks
  // what they touch as stale. The server sends an event as it makes the
  // change, so a tick 45 ms after a change finds its event here.
  void catch_up() {
    auto now = std::chrono::steady_clock::now();
    if (now >= m_next_full_refresh) {
      mark_all_stale();
      m_next_full_refresh = now + m_full_refresh_every;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
      handle_event(*event);
      std::free(event);
    }
    // XRandR's events arrive on the Xlib connection; any of them may change
    // the monitors.
    while (XPending(m_xlib) > 0) {
      XEvent event;
      XNextEvent(m_xlib, &event);
      m_monitors_stale = true;
    }
  }

  void mark_all_stale() {
    m_monitors_stale = m_list_stale = m_overrides_stale = m_active_stale = m_desktop_stale = true;
    for (auto* list : {&m_clients, &m_overrides})
      for (auto& client : *list)
        client.geometry_stale = client.details_stale = true;
  }

  void handle_event(const xcb_generic_event_t& event) {
    // The high bit only says the event was sent by another client (the
    // window manager's synthetic ConfigureNotify after moving a frame).
    switch (event.response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (e.window == m_root) {
          root_property_changed(e.atom);
        } else if (CachedClient* client = find_client(e.window)) {
          (e.atom == m_atoms.frame_extents ? client->geometry_stale : client->details_stale) = true;
          if (e.atom == m_atoms.strut || e.atom == m_atoms.strut_partial)
            m_monitors_stale = true;
        }
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
        if (e.window == m_root)
          m_monitors_stale = true;
        else if (CachedClient* client = find_any(e.window))
          client->geometry_stale = true;
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
        if (e.override_redirect && e.event == m_root)
          m_overrides_stale = true;
        mark_client_stale(e.window);
        break;
      }
      case XCB_UNMAP_NOTIFY:
        mark_client_stale(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
        break;
      case XCB_REPARENT_NOTIFY:
        mark_client_stale(reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window);
        // A client moved into (or out of) a frame may make an override-
        // redirect window a window manager's frame (or no longer one).
        m_overrides_stale = true;
        break;
      case XCB_DESTROY_NOTIFY: {
        xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
        mark_client_stale(window);
        if (find_client(window))
          m_list_stale = true;
        break;
      }
      default:
        break;  // errors from windows that vanished, and events we do not use
    }
  }

  void root_property_changed(xcb_atom_t atom) {
    if (atom == m_atoms.client_list_stacking) {
      // A panel that comes or goes changes the work areas; a new client may
      // sit in an override-redirect frame.
      m_list_stale = m_monitors_stale = m_overrides_stale = true;
    } else if (atom == m_atoms.active_window) {
      m_active_stale = true;
    } else if (atom == m_atoms.workarea || atom == m_atoms.supporting_wm_check ||
               (atom != XCB_ATOM_NONE && atom == m_gtk_workareas)) {
      m_monitors_stale = true;
    } else if (atom == m_atoms.current_desktop) {
      // The work area is per desktop, and windows change their map state.
      m_monitors_stale = m_desktop_stale = true;
      for (auto& client : m_clients)
        client.details_stale = true;
    }
  }

  // An override-redirect window that is unmapped or gone leaves the list.
  void mark_client_stale(xcb_window_t window) {
    if (CachedClient* client = find_client(window))
      client->geometry_stale = client->details_stale = true;
    if (find_override(window))
      m_overrides_stale = true;
  }

  CachedClient* find_override(xcb_window_t window) {
    for (auto& client : m_overrides)
      if (client.window == window)
        return &client;
    return nullptr;
  }

  CachedClient* find_any(xcb_window_t window) {
    CachedClient* client = find_client(window);
    return client ? client : find_override(window);
  }

  CachedClient* find_client(xcb_window_t window) {
    for (auto& client : m_clients)
      if (client.window == window)
        return &client;
    return nullptr;
  }

  // The cached client with the fact read afresh when stale; null when the
  // window is not in the client list.
  CachedClient* fresh_client(xcb_window_t window, Fact fact) {
    refresh_client_list();
    CachedClient* client = find_client(window);
    if (!client)
      return nullptr;
    m_single.assign(1, static_cast<std::size_t>(client - m_clients.data()));
    if (fact == Fact::Geometry && client->geometry_stale)
      prefetch_geometry(m_clients, m_single);
    if (fact == Fact::Details && client->details_stale)
      prefetch_details(m_clients, m_single);
    return client;
  }

  // Rebuilds the client list after it changed, keeping the facts of the
  // windows already known and listening to the new ones.
  void refresh_client_list() {
    if (!m_list_stale)
      return;
    m_list_stale = false;
    auto ids = cardinals(m_root, m_atoms.client_list_stacking, XCB_ATOM_WINDOW);
    std::vector<CachedClient> next;
    next.reserve(ids.size());
    for (uint32_t id : ids) {
      auto window = static_cast<xcb_window_t>(id);
      if (CachedClient* known = find_client(window)) {
        next.push_back(std::move(*known));
        continue;
      }
      // Listening starts before the first read, so no change falls between.
      xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &kClientEventMask);
      next.push_back(CachedClient{window, true, true, {}});
    }
    constexpr uint32_t kNoEvents = 0;
    for (const auto& old : m_clients)
      if (std::find(ids.begin(), ids.end(), old.window) == ids.end())
        xcb_change_window_attributes(m_conn, old.window, XCB_CW_EVENT_MASK, &kNoEvents);
    m_clients = std::move(next);
  }

  // Rebuilds the list of mapped override-redirect windows on the root after
  // one was mapped, reparented or went away, keeping the facts of those
  // already known. A window manager's frame around one of its clients (i3
  // makes its frames override-redirect) is left out: the client inside is
  // judged from the client list, and the frame around the overlay itself
  // must never count as a full-screen window.
  void refresh_overrides() {
    if (!m_overrides_stale)
      return;
    m_overrides_stale = false;
    std::vector<CachedClient> next;
    auto tree = reply(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_root), nullptr));
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      auto count = static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()));
      std::vector<xcb_get_window_attributes_cookie_t> cookies(count);
      for (std::size_t i = 0; i < count; ++i)
        cookies[i] = xcb_get_window_attributes(m_conn, children[i]);
      std::vector<xcb_window_t> shown;
      for (std::size_t i = 0; i < count; ++i) {
        auto attributes = reply(xcb_get_window_attributes_reply(m_conn, cookies[i], nullptr));
        if (attributes && attributes->override_redirect &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE)
          shown.push_back(children[i]);
      }
      std::vector<xcb_query_tree_cookie_t> inner(shown.size());
      for (std::size_t i = 0; i < shown.size(); ++i)
        inner[i] = xcb_query_tree(m_conn, shown[i]);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        auto frame = reply(xcb_query_tree_reply(m_conn, inner[i], nullptr));
        if (frame && holds_client(*frame))
          continue;
        if (CachedClient* known = find_override(shown[i]))
          next.push_back(std::move(*known));
        else
          next.push_back(CachedClient{shown[i], true, true, {}});
      }
    }
    m_overrides = std::move(next);
  }

  bool holds_client(const xcb_query_tree_reply_t& tree) {
    const xcb_window_t* children = xcb_query_tree_children(&tree);
    const int count = xcb_query_tree_children_length(&tree);
    for (int i = 0; i < count; ++i)
      if (find_client(children[i]))
        return true;
    return false;
  }

  bool window_manager_supports(xcb_atom_t atom) {
    auto supported = cardinals(m_root, m_atoms.supported, XCB_ATOM_ATOM);
    return std::find(supported.begin(), supported.end(), atom) != supported.end();
  }

  std::optional<NativeWindow> cached_active_window() {
    if (m_active_stale) {
      m_active = active_window();
      m_active_stale = false;
    }
    return m_active;
  }

  xcb_connection_t* conn() { return m_conn; }
  const Atoms& atoms() const { return m_atoms; }
  std::optional<uint32_t> current_desktop() const { return m_current_desktop; }

 private:
  // Every monitor from XRandR, with its work area. No monitor is called
  // primary unless XRandR says so.
  std::vector<MonitorEntry> read_monitors() {
    std::vector<MonitorEntry> out;
    int count = 0;
    XRRMonitorInfo* infos = XRRGetMonitors(m_xlib, DefaultRootWindow(m_xlib), True, &count);
    for (int i = 0; infos && i < count; ++i) {
      const auto& info = infos[i];
      ScreenRect monitor{info.x, info.y, info.x + info.width, info.y + info.height};
      char* name = XGetAtomName(m_xlib, info.name);
      out.push_back(make_entry(name ? name : "", info.primary != 0, monitor, monitor));
      if (name)
        XFree(name);
    }
    if (infos)
      XRRFreeMonitors(infos);
    if (!out.empty())
      apply_work_areas(out);
    return out;
  }

  // Each monitor's work area from every source (work_area_of_monitor): the
  // struts of the panels, the window manager's own list per monitor, the one
  // screen-wide _NET_WORKAREA.
  void apply_work_areas(std::vector<MonitorEntry>& monitors) {
    auto desktop_value = cardinals(m_root, m_atoms.current_desktop, XCB_ATOM_CARDINAL);
    uint32_t desktop = desktop_value.empty() ? 0 : desktop_value[0];
    auto listed =
        rects_from_xywh(cardinals(m_root, gtk_workareas_atom(desktop), XCB_ATOM_CARDINAL));
    auto bands = panel_bands();
    auto workarea = current_workarea(desktop);
    for (auto& m : monitors)
      m.work_rect = work_area_of_monitor(m.monitor_rect, bands, listed, workarea);
  }

  // The atom of the window manager's work-area list for one desktop.
  xcb_atom_t gtk_workareas_atom(uint32_t desktop) {
    if (m_gtk_workareas == XCB_ATOM_NONE || m_gtk_workareas_desktop != desktop) {
      std::string name = "_GTK_WORKAREAS_D" + std::to_string(desktop);
      auto r = reply(xcb_intern_atom_reply(
          m_conn, xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(name.size()), name.c_str()),
          nullptr));
      m_gtk_workareas = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
      m_gtk_workareas_desktop = desktop;
    }
    return m_gtk_workareas;
  }

  // What the panels reserve with their struts: every shown window at the top
  // of the tree (a panel the window manager does not manage, as i3 keeps
  // i3bar), those inside the window manager's frames one level down, and the
  // window manager's clients, each read once, all with pipelined requests.
  std::vector<ReservedBand> panel_bands() {
    refresh_client_list();
    auto geometry =
        reply(xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, m_root), nullptr));
    if (!geometry)
      return {};
    ScreenSize screen{geometry->width, geometry->height};
    std::vector<xcb_window_t> top = shown_children({m_root});
    std::vector<xcb_window_t> windows = top;
    std::vector<xcb_window_t> inner = shown_children(top);
    windows.insert(windows.end(), inner.begin(), inner.end());
    for (const auto& client : m_clients)
      windows.push_back(client.window);
    std::sort(windows.begin(), windows.end());
    windows.erase(std::unique(windows.begin(), windows.end()), windows.end());

    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t window : windows)
      cookies.emplace_back(
          xcb_get_property(m_conn, 0, window, m_atoms.strut_partial, XCB_ATOM_CARDINAL, 0, 12),
          xcb_get_property(m_conn, 0, window, m_atoms.strut, XCB_ATOM_CARDINAL, 0, 4));
    std::vector<ReservedBand> bands;
    std::vector<std::pair<std::vector<ReservedBand>, GeometryCookies>> panels;
    for (std::size_t i = 0; i < windows.size(); ++i) {
      auto more = reserved_bands(cardinals_reply(cookies[i].first),
                                 cardinals_reply(cookies[i].second), screen);
      if (more.empty())
        continue;
      bands.insert(bands.end(), more.begin(), more.end());
      panels.emplace_back(std::move(more),
                          GeometryCookies{
                              {},
                              xcb_get_geometry(m_conn, windows[i]),
                              xcb_translate_coordinates(m_conn, windows[i], m_root, 0, 0),
                          });
    }
    // Where each panel window stands, for panels whose strut misses their
    // monitor (panel_window_bands).
    for (auto& [struts, place] : panels) {
      auto size = reply(xcb_get_geometry_reply(m_conn, place.geometry, nullptr));
      auto origin = reply(xcb_translate_coordinates_reply(m_conn, place.origin, nullptr));
      if (!size || !origin)
        continue;
      ScreenRect window{origin->dst_x, origin->dst_y, origin->dst_x + size->width,
                        origin->dst_y + size->height};
      auto more = panel_window_bands(struts, window);
      bands.insert(bands.end(), more.begin(), more.end());
    }
    return bands;
  }

  // The viewable children of `parents`, read with two rounds of pipelined
  // requests.
  std::vector<xcb_window_t> shown_children(const std::vector<xcb_window_t>& parents) {
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(parents.size());
    for (xcb_window_t parent : parents)
      trees.push_back(xcb_query_tree(m_conn, parent));
    std::vector<xcb_window_t> children;
    for (auto cookie : trees) {
      auto tree = reply(xcb_query_tree_reply(m_conn, cookie, nullptr));
      if (!tree)
        continue;
      const xcb_window_t* listed = xcb_query_tree_children(tree.get());
      children.insert(children.end(), listed, listed + xcb_query_tree_children_length(tree.get()));
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    attributes.reserve(children.size());
    for (xcb_window_t child : children)
      attributes.push_back(xcb_get_window_attributes(m_conn, child));
    std::vector<xcb_window_t> shown;
    for (std::size_t i = 0; i < children.size(); ++i) {
      auto a = reply(xcb_get_window_attributes_reply(m_conn, attributes[i], nullptr));
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
        shown.push_back(children[i]);
    }
    return shown;
  }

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

  std::optional<ScreenRect> current_workarea(uint32_t desktop) {
    auto areas = cardinals(m_root, m_atoms.workarea, XCB_ATOM_CARDINAL);
    if (areas.size() < 4)
      return std::nullopt;
    std::size_t index = desktop;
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
                           "_NET_WM_STRUT",
                           "_NET_WM_STRUT_PARTIAL",
                           "_NET_SUPPORTING_WM_CHECK",
                           "_NET_SUPPORTED",
                           "_NET_WM_STATE_ABOVE"};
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
                         &m_atoms.strut,
                         &m_atoms.strut_partial,
                         &m_atoms.supporting_wm_check,
                         &m_atoms.supported,
                         &m_atoms.state_above};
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

  // The caches and what X events have made stale.
  std::vector<MonitorEntry> m_monitors;
  std::vector<CachedClient> m_clients;  // in stacking order, bottom to top
  // Mapped override-redirect windows on the root, bottom to top.
  std::vector<CachedClient> m_overrides;
  xcb_atom_t m_gtk_workareas = XCB_ATOM_NONE;
  uint32_t m_gtk_workareas_desktop = 0;
  std::optional<NativeWindow> m_active;
  bool m_monitors_stale = true;
  bool m_list_stale = true;
  bool m_overrides_stale = true;
  bool m_active_stale = true;
  bool m_desktop_stale = true;
  std::chrono::milliseconds m_full_refresh_every;
  std::chrono::steady_clock::time_point m_next_full_refresh{};
  // Kept between scans so that a scan allocates nothing.
  std::vector<std::size_t> m_wanted, m_stale, m_single;
  std::vector<GeometryCookies> m_geometry_cookies;
  std::vector<DetailCookies> m_detail_cookies;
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

std::unique_ptr<DisplaySystem> make_x11_display_system(
    const char* display_name, std::chrono::milliseconds full_refresh_every) {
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
  return std::make_unique<X11Display>(xlib, conn, iter.data->root, full_refresh_every);
}

}  // namespace vesk
