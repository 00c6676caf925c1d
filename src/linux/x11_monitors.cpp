#include "linux/x11_monitors.h"

#include <algorithm>

#include "lib/overlay/monitor_list.h"
#include "linux/panel_struts.h"
#include "linux/x11_properties.h"
#include "linux/x11_window_facts.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/extensions/Xrandr.h>

namespace vesk {
namespace {

// _NET_WORKAREA holds x, y, width and height per desktop; a desktop past
// the list takes the first one.
std::optional<ScreenRect> current_workarea(const X11Link& link, uint32_t desktop) {
  auto areas = read_cardinals(link.conn, link.root, link.atoms.workarea, XCB_ATOM_CARDINAL);
  if (areas.size() < 4)
    return std::nullopt;
  std::size_t index = desktop;
  if (index * 4 + 4 > areas.size())
    index = 0;
  auto v = [&](std::size_t i) { return static_cast<int32_t>(areas[index * 4 + i]); };
  return ScreenRect{v(0), v(1), v(0) + v(2), v(1) + v(3)};
}

// The viewable children of `parents`, read with two rounds of pipelined
// requests.
std::vector<xcb_window_t> shown_children(const X11Link& link,
                                         const std::vector<xcb_window_t>& parents) {
  std::vector<xcb_query_tree_cookie_t> trees;
  trees.reserve(parents.size());
  for (xcb_window_t parent : parents)
    trees.push_back(xcb_query_tree(link.conn, parent));
  std::vector<xcb_window_t> children;
  for (auto cookie : trees) {
    auto tree = take_reply(xcb_query_tree_reply(link.conn, cookie, nullptr));
    if (!tree)
      continue;
    const xcb_window_t* listed = xcb_query_tree_children(tree.get());
    children.insert(children.end(), listed, listed + xcb_query_tree_children_length(tree.get()));
  }
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  attributes.reserve(children.size());
  for (xcb_window_t child : children)
    attributes.push_back(xcb_get_window_attributes(link.conn, child));
  std::vector<xcb_window_t> shown;
  for (std::size_t i = 0; i < children.size(); ++i) {
    auto a = take_reply(xcb_get_window_attributes_reply(link.conn, attributes[i], nullptr));
    if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
      shown.push_back(children[i]);
  }
  return shown;
}

// What the panels reserve with their struts: every shown window at the top
// of the tree (a panel the window manager does not manage, as i3 keeps
// i3bar), those inside the window manager's frames one level down, and the
// window manager's clients, each read once, all with pipelined requests.
std::vector<ReservedBand> panel_bands(const X11Link& link,
                                      const std::vector<xcb_window_t>& clients) {
  auto geometry = take_reply(
      xcb_get_geometry_reply(link.conn, xcb_get_geometry(link.conn, link.root), nullptr));
  if (!geometry)
    return {};
  ScreenSize screen{geometry->width, geometry->height};
  std::vector<xcb_window_t> top = shown_children(link, {link.root});
  std::vector<xcb_window_t> windows = top;
  std::vector<xcb_window_t> inner = shown_children(link, top);
  windows.insert(windows.end(), inner.begin(), inner.end());
  windows.insert(windows.end(), clients.begin(), clients.end());
  std::sort(windows.begin(), windows.end());
  windows.erase(std::unique(windows.begin(), windows.end()), windows.end());

  const X11Atoms& a = link.atoms;
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
  cookies.reserve(windows.size());
  for (xcb_window_t window : windows)
    cookies.emplace_back(
        xcb_get_property(link.conn, 0, window, a.strut_partial, XCB_ATOM_CARDINAL, 0, 12),
        xcb_get_property(link.conn, 0, window, a.strut, XCB_ATOM_CARDINAL, 0, 4));
  std::vector<ReservedBand> bands;
  std::vector<std::pair<std::vector<ReservedBand>, PlaceCookies>> panels;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    auto more = reserved_bands(cardinals_reply(link.conn, cookies[i].first),
                               cardinals_reply(link.conn, cookies[i].second), screen);
    if (more.empty())
      continue;
    bands.insert(bands.end(), more.begin(), more.end());
    panels.emplace_back(std::move(more), ask_place(link, windows[i]));
  }
  // Where each panel window stands, for panels whose strut misses their
  // monitor (panel_window_bands).
  for (auto& [struts, place] : panels) {
    auto window = place_reply(link, place);
    if (!window)
      continue;
    auto more = panel_window_bands(struts, *window);
    bands.insert(bands.end(), more.begin(), more.end());
  }
  return bands;
}

}  // namespace

void listen_to_monitor_changes(Display* xlib) {
  int event_base = 0, error_base = 0;
  if (XRRQueryExtension(xlib, &event_base, &error_base))
    XRRSelectInput(xlib, DefaultRootWindow(xlib),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask |
                       RROutputPropertyNotifyMask);
  XFlush(xlib);
}

bool take_monitor_events(Display* xlib) {
  bool any = false;
  while (XPending(xlib) > 0) {
    XEvent event;
    XNextEvent(xlib, &event);
    any = true;
  }
  return any;
}

std::vector<MonitorEntry> read_xrandr_monitors(Display* xlib) {
  std::vector<MonitorEntry> out;
  int count = 0;
  XRRMonitorInfo* infos = XRRGetMonitors(xlib, DefaultRootWindow(xlib), True, &count);
  for (int i = 0; infos && i < count; ++i) {
    const auto& info = infos[i];
    ScreenRect monitor{info.x, info.y, info.x + info.width, info.y + info.height};
    char* name = XGetAtomName(xlib, info.name);
    out.push_back(make_monitor_entry(name ? name : "", info.primary != 0, monitor, monitor));
    if (name)
      XFree(name);
  }
  if (infos)
    XRRFreeMonitors(infos);
  return out;
}

void apply_work_areas(const X11Link& link, const std::vector<xcb_window_t>& clients,
                      DesktopAtom& listed, std::vector<MonitorEntry>& monitors) {
  auto desktop_value =
      read_cardinals(link.conn, link.root, link.atoms.current_desktop, XCB_ATOM_CARDINAL);
  uint32_t desktop = desktop_value.empty() ? 0 : desktop_value[0];
  auto areas = rects_from_xywh(read_cardinals(
      link.conn, link.root, gtk_workareas_atom(link.conn, listed, desktop), XCB_ATOM_CARDINAL));
  auto bands = panel_bands(link, clients);
  auto workarea = current_workarea(link, desktop);
  for (auto& m : monitors)
    m.work_rect = work_area_of_monitor(m.monitor_rect, bands, areas, workarea);
}

std::optional<MonitorRects> read_screen_rects(const X11Link& link) {
  auto geometry = take_reply(
      xcb_get_geometry_reply(link.conn, xcb_get_geometry(link.conn, link.root), nullptr));
  if (!geometry)
    return std::nullopt;
  ScreenRect screen{0, 0, geometry->width, geometry->height};
  return MonitorRects{screen, screen};
}

}  // namespace vesk
