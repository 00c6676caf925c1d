// The `get_hit_debug` report: click-through inputs next to the overlay
// window's geometry, scale, page pixel ratio and cursor position.
//
//   call.respond(get_hit_debug(app, *state, display));
//
// Thread rules: main thread; cells are read one after the other, each under
// its own lock, none held during the window queries.
#pragma once

#include <nlohmann/json.hpp>

#include "lib/runtime/app_state.h"
#include "lib/runtime/display_system.h"
#include "lib/runtime/overlay_records.h"

namespace vesk {

class Shell;

// {"height", "width", "x", "y"}.
nlohmann::json hit_rect_to_json(const HitRect& rect);
// Keys in ascending order at every level.
nlohmann::json get_hit_debug(Shell& app, const AppState& state, DisplaySystem& display);

}  // namespace vesk
