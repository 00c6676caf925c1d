// Whether a window on X11 has a caption as the full-screen rules mean it:
// what its client asked for, not what the window manager drew. A tiling
// window manager gives an ordinary window the whole monitor and draws no
// title bar on it, and that window still counts as captioned; a window
// without one is a client that turned the decorations off (a borderless game
// or video player), one in the full-screen state, or one the window manager
// never frames (override-redirect).
//
//   bool captioned = asks_for_caption(window.facts, link.atoms.state_fullscreen);
//
// Thread rules: a pure function of its arguments; any thread.
#pragma once

#include <xcb/xcb.h>

#include "linux/x11_window_facts.h"

namespace vesk {

// Reads `override_redirect`, `states`, `client_frame` and `motif_hints` of
// the facts; `fullscreen_state` is the atom _NET_WM_STATE_FULLSCREEN.
bool asks_for_caption(const WindowFacts& facts, xcb_atom_t fullscreen_state);

}  // namespace vesk
