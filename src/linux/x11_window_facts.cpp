#include "linux/x11_window_facts.h"

#include "linux/x11_properties.h"

namespace vesk {

PlaceCookies ask_place(const X11Link& link, xcb_window_t window) {
  return {xcb_get_geometry(link.conn, window),
          xcb_translate_coordinates(link.conn, window, link.root, 0, 0)};
}

std::optional<ScreenRect> place_reply(const X11Link& link, const PlaceCookies& cookies) {
  auto size = take_reply(xcb_get_geometry_reply(link.conn, cookies.geometry, nullptr));
  auto origin = take_reply(xcb_translate_coordinates_reply(link.conn, cookies.origin, nullptr));
  if (!size || !origin)
    return std::nullopt;
  return ScreenRect{origin->dst_x, origin->dst_y, origin->dst_x + size->width,
                    origin->dst_y + size->height};
}

ScreenRect with_frame(const ScreenRect& rect, const std::vector<uint32_t>& extents) {
  if (extents.size() != 4)
    return rect;
  auto edge = [&](std::size_t i) { return static_cast<int32_t>(extents[i]); };
  return ScreenRect{rect.left - edge(0), rect.top - edge(2), rect.right + edge(1),
                    rect.bottom + edge(3)};
}

void read_geometry(const X11Link& link, std::vector<CachedWindow>& windows,
                   const std::vector<std::size_t>& which, FactBuffers& buffers) {
  auto& cookies = buffers.geometry;
  cookies.clear();
  for (std::size_t i : which) {
    xcb_window_t w = windows[i].window;
    cookies.push_back(
        {xcb_get_property(link.conn, 0, w, link.atoms.frame_extents, XCB_ATOM_CARDINAL, 0, 4),
         ask_place(link, w)});
  }
  for (std::size_t k = 0; k < which.size(); ++k) {
    CachedWindow& window = windows[which[k]];
    WindowFacts& f = window.facts;
    f.extents = cardinals_reply(link.conn, cookies[k].extents);
    f.rect = std::nullopt;
    if (auto rect = place_reply(link, cookies[k].place))
      f.rect = with_frame(*rect, f.extents);
    window.geometry_stale = false;
  }
}

void read_details(const X11Link& link, std::vector<CachedWindow>& windows,
                  const std::vector<std::size_t>& which, FactBuffers& buffers) {
  auto& cookies = buffers.details;
  cookies.clear();
  const X11Atoms& a = link.atoms;
  for (std::size_t i : which) {
    xcb_window_t w = windows[i].window;
    auto property = [&](xcb_atom_t atom, xcb_atom_t type, uint32_t length) {
      return xcb_get_property(link.conn, 0, w, atom, type, 0, length);
    };
    DetailCookies c;
    c.attributes = xcb_get_window_attributes(link.conn, w);
    c.states = property(a.wm_state, XCB_ATOM_ATOM, 64);
    c.types = property(a.window_type, XCB_ATOM_ATOM, 64);
    c.desktop = property(a.wm_desktop, XCB_ATOM_CARDINAL, 1);
    // The titles' lengths alone: a request for none of their bytes.
    c.name = property(a.wm_name, a.utf8_string, 0);
    c.legacy_name = property(XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0);
    c.wm_class = property(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64);
    // Clients write the hints with the hints' own atom as the type.
    c.motif_hints = property(a.motif_wm_hints, XCB_ATOM_ANY, 5);
    c.client_frame = property(a.gtk_frame_extents, XCB_ATOM_CARDINAL, 4);
    cookies.push_back(c);
  }
  for (std::size_t k = 0; k < which.size(); ++k) {
    const DetailCookies& c = cookies[k];
    CachedWindow& window = windows[which[k]];
    WindowFacts& f = window.facts;
    auto attributes = take_reply(xcb_get_window_attributes_reply(link.conn, c.attributes, nullptr));
    // Only what a person can see: an input-only window (a window
    // manager's guard over the screen, an input catcher) has no pixels.
    f.visible = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    f.override_redirect = attributes && attributes->override_redirect;
    f.states = cardinals_reply(link.conn, c.states);
    f.types = cardinals_reply(link.conn, c.types);
    f.desktop = cardinals_reply(link.conn, c.desktop);
    uint32_t name_length = length_reply(link.conn, c.name);
    uint32_t legacy_length = length_reply(link.conn, c.legacy_name);
    f.title_length = static_cast<int32_t>(name_length != 0 ? name_length : legacy_length);
    f.wm_class = string_reply(link.conn, c.wm_class);
    f.motif_hints = cardinals_reply(link.conn, c.motif_hints);
    f.client_frame = cardinals_reply(link.conn, c.client_frame);
    window.details_stale = false;
  }
}

std::optional<ScreenRect> read_frame_rect(const X11Link& link, xcb_window_t window) {
  auto rect = place_reply(link, ask_place(link, window));
  if (!rect)
    return std::nullopt;
  auto extents = read_cardinals(link.conn, window, link.atoms.frame_extents, XCB_ATOM_CARDINAL);
  return with_frame(*rect, extents);
}

}  // namespace vesk
