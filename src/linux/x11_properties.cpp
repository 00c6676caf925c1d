#include "linux/x11_properties.h"

#include <algorithm>
#include <cstring>

namespace vesk {

std::vector<uint32_t> cardinals_reply(xcb_connection_t* conn, xcb_get_property_cookie_t cookie) {
  auto r = take_reply(xcb_get_property_reply(conn, cookie, nullptr));
  if (!r || r->format != 32)
    return {};
  int length = xcb_get_property_value_length(r.get()) / 4;
  std::vector<uint32_t> values(static_cast<std::size_t>(std::max(length, 0)));
  if (!values.empty())
    std::memcpy(values.data(), xcb_get_property_value(r.get()), values.size() * 4);
  return values;
}

std::string string_reply(xcb_connection_t* conn, xcb_get_property_cookie_t cookie) {
  auto r = take_reply(xcb_get_property_reply(conn, cookie, nullptr));
  if (!r || r->format != 8)
    return {};
  auto* data = static_cast<const char*>(xcb_get_property_value(r.get()));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

uint32_t length_reply(xcb_connection_t* conn, xcb_get_property_cookie_t cookie) {
  auto r = take_reply(xcb_get_property_reply(conn, cookie, nullptr));
  if (!r || r->format != 8)
    return 0;
  return r->bytes_after;
}

std::vector<uint32_t> read_cardinals(xcb_connection_t* conn, xcb_window_t window,
                                     xcb_atom_t property, xcb_atom_t type) {
  return cardinals_reply(conn,
                         xcb_get_property(conn, 0, window, property, type, 0, kMaxPropertyItems));
}

}  // namespace vesk
