#include "linux/x11_display_system.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "linux/x11_event_cache.h"
#include "linux/x11_link.h"
#include "linux/x11_monitors.h"
#include "linux/x11_properties.h"
#include "linux/x11_window_scan.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>

namespace vesk {
namespace {

bool holds_atom(const std::vector<uint32_t>& atoms, xcb_atom_t atom) {
  return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

bool window_manager_supports(const X11Link& link, xcb_atom_t atom) {
  return holds_atom(read_cardinals(link.conn, link.root, link.atoms.supported, XCB_ATOM_ATOM),
                    atom);
}

// Whether the root window has the property at all, empty or not.
bool root_carries(const X11Link& link, xcb_atom_t property) {
  auto reply = take_reply(xcb_get_property_reply(
      link.conn, xcb_get_property(link.conn, 0, link.root, property, XCB_ATOM_ANY, 0, 0), nullptr));
  return reply && reply->type != XCB_ATOM_NONE;
}

class X11Display : public DisplaySystem {
 public:
  X11Display(Display* xlib, xcb_connection_t* conn, xcb_window_t root,
             std::chrono::milliseconds full_refresh_every)
      : m_xlib(xlib),
        m_link{conn, root, intern_x11_atoms(conn)},
        m_full_refresh_every(full_refresh_every) {
    // The cache follows these events; they are read at the start of every
    // call that uses it.
    listen_to_root(m_link);
    listen_to_monitor_changes(m_xlib);
  }
  ~X11Display() override {
    xcb_disconnect(m_link.conn);
    XCloseDisplay(m_xlib);
  }

  std::vector<MonitorEntry> enumerate_monitors() override {
    std::lock_guard turn(m_turn);
    catch_up();
    if (m_cache.monitors_stale) {
      m_cache.monitors = read_monitors();
      m_cache.monitors_stale = false;
    }
    return m_cache.monitors;
  }

  std::optional<MonitorRects> primary_monitor_rects() override { return read_screen_rects(m_link); }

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
    xcb_connection_t* conn = m_link.conn;
    auto pointer = take_reply(xcb_query_pointer_reply(
        conn, xcb_query_pointer(conn, static_cast<xcb_window_t>(window)), nullptr));
    if (!pointer || !pointer->same_screen)
      return std::nullopt;
    return ClientPoint{pointer->win_x, pointer->win_y};
  }

  std::optional<int> notification_state() override {
    std::lock_guard turn(m_turn);
    catch_up();
    auto active = cached_active_window(m_link, m_cache);
    if (active) {
      auto window = static_cast<xcb_window_t>(*active);
      bool full_screen = false;
      if (CachedWindow* client = fresh_client(m_link, m_cache, window, Fact::Details))
        full_screen = holds_atom(client->facts.states, m_link.atoms.state_fullscreen);
      else
        full_screen =
            holds_atom(read_cardinals(m_link.conn, window, m_link.atoms.wm_state, XCB_ATOM_ATOM),
                       m_link.atoms.state_fullscreen);
      if (full_screen)
        return kNotificationFullScreenD3d;
    }
    return kNotificationAcceptsNotifications;
  }

  bool keeps_window_above(NativeWindow window) override {
    xcb_connection_t* conn = m_link.conn;
    auto attributes = take_reply(xcb_get_window_attributes_reply(
        conn, xcb_get_window_attributes(conn, static_cast<xcb_window_t>(window)), nullptr));
    // A window no window manager handles (the overlay in a Wayland session)
    // stays above the managed windows of its X server.
    if (attributes && attributes->override_redirect)
      return true;
    return window_manager_supports(m_link, m_link.atoms.state_above);
  }

  // A window manager that lists its windows: it names a client list among
  // what it supports, or keeps one on the root (the scan reads either).
  // bspwm keeps _NET_CLIENT_LIST_STACKING without naming it, and
  // writes its lists only once it manages a window (so a session whose
  // window manager has not yet got to the overlay has none); it names
  // _NET_CLIENT_LIST.
  bool sees_other_windows() override {
    auto supported =
        read_cardinals(m_link.conn, m_link.root, m_link.atoms.supported, XCB_ATOM_ATOM);
    for (xcb_atom_t list : {m_link.atoms.client_list_stacking, m_link.atoms.client_list})
      if (holds_atom(supported, list) || root_carries(m_link, list))
        return true;
    return false;
  }

  std::optional<NativeWindow> foreground_window() override {
    std::lock_guard turn(m_turn);
    catch_up();
    return cached_active_window(m_link, m_cache);
  }

  std::optional<ScreenRect> window_rect(NativeWindow window) override {
    std::lock_guard turn(m_turn);
    catch_up();
    auto id = static_cast<xcb_window_t>(window);
    if (CachedWindow* client = fresh_client(m_link, m_cache, id, Fact::Geometry))
      return client->facts.rect;
    return read_frame_rect(m_link, id);
  }

  // The override-redirect windows are judged first, then the clients, each
  // batch copied on the turn and visited after it; the clients' facts are
  // read only when no override-redirect window stopped the scan.
  void scan_top_level_windows(const WindowVisitor& visit,
                              const std::optional<CoverFilter>& only_covering) override {
    std::vector<ScannedWindow> shown;
    std::optional<uint32_t> desktop;
    {
      std::lock_guard turn(m_turn);
      catch_up();
      refresh_client_list(m_link, m_cache);
      refresh_overrides(m_link, m_cache);
      refresh_current_desktop(m_link, m_cache);
      collect_scanned(m_link, m_cache.overrides, only_covering, m_cache.buffers, shown);
      desktop = m_cache.current_desktop;
    }
    if (visit_scanned(shown, m_link.atoms, desktop, visit) == ScanStep::Stop)
      return;
    shown.clear();
    {
      std::lock_guard turn(m_turn);
      collect_scanned(m_link, m_cache.clients, only_covering, m_cache.buffers, shown);
      desktop = m_cache.current_desktop;
    }
    visit_scanned(shown, m_link.atoms, desktop, visit);
  }

 private:
  // On the turn.
  void catch_up() {
    catch_up_events(m_link, m_cache, m_full_refresh_every, std::chrono::steady_clock::now());
    if (take_monitor_events(m_xlib))
      m_cache.monitors_stale = true;
  }

  // On the turn. The work areas count the struts of the clients, so the
  // client list is brought up to date first.
  std::vector<MonitorEntry> read_monitors() {
    auto monitors = read_xrandr_monitors(m_xlib);
    if (monitors.empty())
      return monitors;
    refresh_client_list(m_link, m_cache);
    apply_work_areas(m_link, client_windows(m_cache), m_cache.listed_workareas, monitors);
    return monitors;
  }

  // Fixed from here to the destructor; read without the turn.
  Display* const m_xlib;
  const X11Link m_link;
  const std::chrono::milliseconds m_full_refresh_every;
  // The display's turn: guards m_cache and every use of m_xlib.
  std::mutex m_turn;
  DisplayCache m_cache;
};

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
