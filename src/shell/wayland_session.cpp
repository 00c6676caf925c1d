#include "wayland_session.h"

#include <glib.h>

#include <string_view>

namespace vesk {

bool runs_in_wayland_session() {
  const char* display = g_getenv("WAYLAND_DISPLAY");
  const char* session = g_getenv("XDG_SESSION_TYPE");
  return (display && *display) || (session && std::string_view(session) == "wayland");
}

}  // namespace vesk
