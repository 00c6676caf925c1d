// Property readers over XCB: the owner of a reply, and a window property's
// value as 32-bit items, as bytes, or as its length alone. A reader takes the
// cookie of a request already sent, so a caller sends a whole batch of
// requests before it waits for the first reply (one wait for many windows).
//
//   auto cookie = xcb_get_property(conn, 0, window, atoms.wm_state, XCB_ATOM_ATOM, 0, 64);
//   std::vector<uint32_t> states = cardinals_reply(conn, cookie);  // empty: none
//
// Thread rules: free functions without state of their own. Each one waits
// for the X server's answer on `conn`, so it runs where the caller may wait:
// this layer calls them on the display's turn (x11_display_system.h) or, for
// requests that touch no cache, without any lock.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

// Replies are allocated by XCB with malloc.
struct FreeXcbReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeXcbReply>;

// Owns a reply XCB handed over (null when the request failed, say for a
// window that is gone).
template <class T>
XcbReply<T> take_reply(T* raw) {
  return XcbReply<T>(raw);
}

// The items of a 32-bit property (CARDINAL, ATOM, WINDOW); empty when the
// property is missing or of another format.
std::vector<uint32_t> cardinals_reply(xcb_connection_t* conn, xcb_get_property_cookie_t cookie);

// The bytes of an 8-bit property (STRING, UTF8_STRING); empty otherwise.
std::string string_reply(xcb_connection_t* conn, xcb_get_property_cookie_t cookie);

// The full length in bytes of an 8-bit property, from a request for none of
// its value; 0 when it is missing or of another format.
uint32_t length_reply(xcb_connection_t* conn, xcb_get_property_cookie_t cookie);

// Asks for up to this many items of a 32-bit property in one request.
inline constexpr uint32_t kMaxPropertyItems = 1024;

// One property of one window, asked and read at once.
std::vector<uint32_t> read_cardinals(xcb_connection_t* conn, xcb_window_t window,
                                     xcb_atom_t property, xcb_atom_t type);

}  // namespace vesk
