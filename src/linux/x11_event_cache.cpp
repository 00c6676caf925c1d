#include "linux/x11_event_cache.h"

#include <algorithm>
#include <cstdlib>

#include "linux/x11_properties.h"

namespace vesk {
namespace {

// A client's facts are read again; an override-redirect window that is
// mapped, unmapped or gone has the list read again.
void mark_window_stale(DisplayCache& cache, xcb_window_t window) {
  if (CachedWindow* client = find_window(cache.clients, window))
    client->geometry_stale = client->details_stale = true;
  if (find_window(cache.overrides, window))
    cache.overrides_stale = true;
}

void root_property_changed(const X11Atoms& atoms, DisplayCache& cache, xcb_atom_t atom) {
  if (atom == atoms.client_list_stacking || atom == atoms.client_list) {
    // A panel that comes or goes changes the work areas; a new client may
    // sit in an override-redirect frame.
    cache.list_stale = cache.monitors_stale = cache.overrides_stale = true;
  } else if (atom == atoms.active_window) {
    cache.active_stale = true;
  } else if (atom == atoms.workarea || atom == atoms.supporting_wm_check ||
             (atom != XCB_ATOM_NONE && atom == cache.listed_workareas.atom)) {
    cache.monitors_stale = true;
  } else if (atom == atoms.current_desktop) {
    // The work area is per desktop, and windows change their map state.
    cache.monitors_stale = cache.desktop_stale = true;
    for (auto& client : cache.clients)
      client.details_stale = true;
  }
}

// How deep below a top-level window a window manager keeps its client: i3
// puts the client straight into its frame, icewm into a container inside
// the frame.
constexpr int kFrameLevels = 3;

// For each of `tops`, whether a client of the window manager lies inside it
// within kFrameLevels levels. The trees are asked for level by level, each
// level's requests sent before the first reply is read, and a window's tree
// is left once a client was found in it.
std::vector<bool> hold_clients(const X11Link& link, const std::vector<xcb_window_t>& tops,
                               std::vector<CachedWindow>& clients) {
  struct Inside {
    std::size_t top;
    xcb_window_t window;
  };
  std::vector<bool> holds(tops.size(), false);
  std::vector<Inside> level, next;
  for (std::size_t i = 0; i < tops.size(); ++i)
    level.push_back({i, tops[i]});
  std::vector<xcb_query_tree_cookie_t> cookies;
  for (int depth = 0; depth < kFrameLevels && !level.empty(); ++depth) {
    cookies.clear();
    for (const Inside& inside : level)
      cookies.push_back(xcb_query_tree(link.conn, inside.window));
    next.clear();
    for (std::size_t k = 0; k < level.size(); ++k) {
      auto tree = take_reply(xcb_query_tree_reply(link.conn, cookies[k], nullptr));
      std::size_t top = level[k].top;
      if (!tree || holds[top])
        continue;
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      const int count = xcb_query_tree_children_length(tree.get());
      for (int i = 0; i < count && !holds[top]; ++i) {
        if (find_window(clients, children[i]))
          holds[top] = true;
        else
          next.push_back({top, children[i]});
      }
    }
    level.clear();
    for (const Inside& inside : next)
      if (!holds[inside.top])
        level.push_back(inside);
  }
  return holds;
}

}  // namespace

void listen_to_root(const X11Link& link) {
  xcb_change_window_attributes(link.conn, link.root, XCB_CW_EVENT_MASK, &kRootEventMask);
  xcb_flush(link.conn);
}

void catch_up_events(const X11Link& link, DisplayCache& cache,
                     std::chrono::milliseconds full_refresh_every,
                     std::chrono::steady_clock::time_point now) {
  if (now >= cache.next_full_refresh) {
    mark_all_stale(cache);
    cache.next_full_refresh = now + full_refresh_every;
  }
  while (xcb_generic_event_t* event = xcb_poll_for_event(link.conn)) {
    apply_event(link.root, link.atoms, cache, *event);
    std::free(event);
  }
}

void apply_event(xcb_window_t root, const X11Atoms& atoms, DisplayCache& cache,
                 const xcb_generic_event_t& event) {
  // The high bit only says the event was sent by another client (the
  // window manager's synthetic ConfigureNotify after moving a frame).
  switch (event.response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (e.window == root) {
        root_property_changed(atoms, cache, e.atom);
      } else if (CachedWindow* client = find_window(cache.clients, e.window)) {
        (e.atom == atoms.frame_extents ? client->geometry_stale : client->details_stale) = true;
        if (e.atom == atoms.strut || e.atom == atoms.strut_partial)
          cache.monitors_stale = true;
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      if (e.window == root) {
        cache.monitors_stale = true;
      } else {
        CachedWindow* known = find_window(cache.clients, e.window);
        if (!known)
          known = find_window(cache.overrides, e.window);
        if (known)
          known->geometry_stale = true;
      }
      break;
    }
    case XCB_MAP_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
      if (e.override_redirect && e.event == root)
        cache.overrides_stale = true;
      mark_window_stale(cache, e.window);
      break;
    }
    case XCB_UNMAP_NOTIFY:
      mark_window_stale(cache, reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
      break;
    case XCB_REPARENT_NOTIFY:
      mark_window_stale(cache, reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window);
      // A client moved into (or out of) a frame may make an override-
      // redirect window a window manager's frame (or no longer one).
      cache.overrides_stale = true;
      break;
    case XCB_DESTROY_NOTIFY: {
      xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window;
      mark_window_stale(cache, window);
      if (find_window(cache.clients, window))
        cache.list_stale = true;
      break;
    }
    default:
      break;  // errors from windows that vanished, and events we do not use
  }
}

void mark_all_stale(DisplayCache& cache) {
  cache.monitors_stale = cache.list_stale = cache.overrides_stale = cache.active_stale =
      cache.desktop_stale = true;
  for (auto* list : {&cache.clients, &cache.overrides})
    for (auto& window : *list)
      window.geometry_stale = window.details_stale = true;
}

CachedWindow* find_window(std::vector<CachedWindow>& windows, xcb_window_t window) {
  for (auto& known : windows)
    if (known.window == window)
      return &known;
  return nullptr;
}

void refresh_client_list(const X11Link& link, DisplayCache& cache) {
  if (!cache.list_stale)
    return;
  cache.list_stale = false;
  // In stacking order where the window manager keeps it; some keep only
  // the list in the order the clients came.
  auto ids = read_cardinals(link.conn, link.root, link.atoms.client_list_stacking, XCB_ATOM_WINDOW);
  if (ids.empty())
    ids = read_cardinals(link.conn, link.root, link.atoms.client_list, XCB_ATOM_WINDOW);
  std::vector<CachedWindow> next;
  next.reserve(ids.size());
  for (uint32_t id : ids) {
    auto window = static_cast<xcb_window_t>(id);
    if (CachedWindow* known = find_window(cache.clients, window)) {
      next.push_back(std::move(*known));
      continue;
    }
    xcb_change_window_attributes(link.conn, window, XCB_CW_EVENT_MASK, &kClientEventMask);
    next.push_back(CachedWindow{window, true, true, {}});
  }
  constexpr uint32_t kNoEvents = 0;
  for (const auto& old : cache.clients)
    if (std::find(ids.begin(), ids.end(), old.window) == ids.end())
      xcb_change_window_attributes(link.conn, old.window, XCB_CW_EVENT_MASK, &kNoEvents);
  cache.clients = std::move(next);
}

void refresh_overrides(const X11Link& link, DisplayCache& cache) {
  if (!cache.overrides_stale)
    return;
  cache.overrides_stale = false;
  std::vector<CachedWindow> next;
  auto tree =
      take_reply(xcb_query_tree_reply(link.conn, xcb_query_tree(link.conn, link.root), nullptr));
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    auto count = static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()));
    std::vector<xcb_get_window_attributes_cookie_t> cookies(count);
    for (std::size_t i = 0; i < count; ++i)
      cookies[i] = xcb_get_window_attributes(link.conn, children[i]);
    std::vector<xcb_window_t> shown;
    for (std::size_t i = 0; i < count; ++i) {
      auto attributes = take_reply(xcb_get_window_attributes_reply(link.conn, cookies[i], nullptr));
      if (attributes && attributes->override_redirect &&
          attributes->map_state == XCB_MAP_STATE_VIEWABLE)
        shown.push_back(children[i]);
    }
    std::vector<bool> frames = hold_clients(link, shown, cache.clients);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (frames[i])
        continue;
      if (CachedWindow* known = find_window(cache.overrides, shown[i]))
        next.push_back(std::move(*known));
      else
        next.push_back(CachedWindow{shown[i], true, true, {}});
    }
  }
  cache.overrides = std::move(next);
}

void refresh_current_desktop(const X11Link& link, DisplayCache& cache) {
  if (!cache.desktop_stale)
    return;
  cache.current_desktop = std::nullopt;
  auto desktop =
      read_cardinals(link.conn, link.root, link.atoms.current_desktop, XCB_ATOM_CARDINAL);
  if (!desktop.empty())
    cache.current_desktop = desktop[0];
  cache.desktop_stale = false;
}

std::optional<NativeWindow> cached_active_window(const X11Link& link, DisplayCache& cache) {
  if (cache.active_stale) {
    auto active = read_cardinals(link.conn, link.root, link.atoms.active_window, XCB_ATOM_WINDOW);
    NativeWindow first = active.empty() ? 0 : active.front();
    cache.active = first == 0 ? std::nullopt : std::optional<NativeWindow>(first);
    cache.active_stale = false;
  }
  return cache.active;
}

CachedWindow* fresh_client(const X11Link& link, DisplayCache& cache, xcb_window_t window,
                           Fact fact) {
  refresh_client_list(link, cache);
  CachedWindow* client = find_window(cache.clients, window);
  if (!client)
    return nullptr;
  auto& single = cache.buffers.stale;
  single.assign(1, static_cast<std::size_t>(client - cache.clients.data()));
  if (fact == Fact::Geometry && client->geometry_stale)
    read_geometry(link, cache.clients, single, cache.buffers);
  if (fact == Fact::Details && client->details_stale)
    read_details(link, cache.clients, single, cache.buffers);
  return client;
}

std::vector<xcb_window_t> client_windows(const DisplayCache& cache) {
  std::vector<xcb_window_t> windows;
  windows.reserve(cache.clients.size());
  for (const auto& client : cache.clients)
    windows.push_back(client.window);
  return windows;
}

}  // namespace vesk
