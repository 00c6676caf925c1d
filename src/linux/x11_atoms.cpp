#include "linux/x11_atoms.h"

#include <cstring>
#include <iterator>

#include "linux/x11_properties.h"

namespace vesk {
namespace {

struct NamedAtom {
  const char* name;
  xcb_atom_t X11Atoms::*field;
};

constexpr NamedAtom kAtoms[] = {
    {"_NET_CLIENT_LIST_STACKING", &X11Atoms::client_list_stacking},
    {"_NET_CLIENT_LIST", &X11Atoms::client_list},
    {"_NET_ACTIVE_WINDOW", &X11Atoms::active_window},
    {"_NET_WM_STATE", &X11Atoms::wm_state},
    {"_NET_WM_STATE_HIDDEN", &X11Atoms::state_hidden},
    {"_NET_WM_STATE_FULLSCREEN", &X11Atoms::state_fullscreen},
    {"_NET_WM_STATE_ABOVE", &X11Atoms::state_above},
    {"_NET_WM_WINDOW_TYPE", &X11Atoms::window_type},
    {"_NET_WM_WINDOW_TYPE_DOCK", &X11Atoms::type_dock},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", &X11Atoms::type_desktop},
    {"_NET_WM_WINDOW_TYPE_UTILITY", &X11Atoms::type_utility},
    {"_NET_WM_NAME", &X11Atoms::wm_name},
    {"UTF8_STRING", &X11Atoms::utf8_string},
    {"_NET_FRAME_EXTENTS", &X11Atoms::frame_extents},
    {"_MOTIF_WM_HINTS", &X11Atoms::motif_wm_hints},
    {"_GTK_FRAME_EXTENTS", &X11Atoms::gtk_frame_extents},
    {"_NET_WORKAREA", &X11Atoms::workarea},
    {"_NET_CURRENT_DESKTOP", &X11Atoms::current_desktop},
    {"_NET_WM_DESKTOP", &X11Atoms::wm_desktop},
    {"_NET_WM_STRUT", &X11Atoms::strut},
    {"_NET_WM_STRUT_PARTIAL", &X11Atoms::strut_partial},
    {"_NET_SUPPORTING_WM_CHECK", &X11Atoms::supporting_wm_check},
    {"_NET_SUPPORTED", &X11Atoms::supported},
};

xcb_intern_atom_cookie_t ask_atom(xcb_connection_t* conn, const char* name, std::size_t length) {
  return xcb_intern_atom(conn, 0, static_cast<uint16_t>(length), name);
}

xcb_atom_t atom_reply(xcb_connection_t* conn, xcb_intern_atom_cookie_t cookie) {
  auto r = take_reply(xcb_intern_atom_reply(conn, cookie, nullptr));
  return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

X11Atoms intern_x11_atoms(xcb_connection_t* conn) {
  constexpr std::size_t n = std::size(kAtoms);
  xcb_intern_atom_cookie_t cookies[n];
  for (std::size_t i = 0; i < n; ++i)
    cookies[i] = ask_atom(conn, kAtoms[i].name, std::strlen(kAtoms[i].name));
  X11Atoms atoms;
  for (std::size_t i = 0; i < n; ++i)
    atoms.*kAtoms[i].field = atom_reply(conn, cookies[i]);
  return atoms;
}

xcb_atom_t intern_atom(xcb_connection_t* conn, const std::string& name) {
  return atom_reply(conn, ask_atom(conn, name.c_str(), name.size()));
}

std::string gtk_workareas_name(uint32_t desktop) {
  return "_GTK_WORKAREAS_D" + std::to_string(desktop);
}

xcb_atom_t gtk_workareas_atom(xcb_connection_t* conn, DesktopAtom& memo, uint32_t desktop) {
  if (memo.atom == XCB_ATOM_NONE || memo.desktop != desktop) {
    memo.atom = intern_atom(conn, gtk_workareas_name(desktop));
    memo.desktop = desktop;
  }
  return memo.atom;
}

}  // namespace vesk
