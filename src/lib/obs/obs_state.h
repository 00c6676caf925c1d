// The browser-source state document: the overlay page pushes it as JSON text
// with the command `update_obs_state`; the browser-source server hands the
// last text out unchanged at /obs-state.json. The text is never parsed here.
//
//   update_obs_state(state, R"({"pack_id":"alpha-chibi"})");
//
// Thread rules: any thread; holds only the `obs_state` cell's lock, and only
// for the store.
#pragma once

#include <string>

#include "lib/runtime/app_state.h"

namespace vesk {

// What the state route answers before the first push, and whenever the cell
// has become unusable.
inline constexpr std::string_view kEmptyObsState = "{}";

// Replaces the kept document with `payload`, byte for byte. An unusable cell
// keeps its old text and `payload` is dropped.
void update_obs_state(const AppState& state, std::string payload);

// The text the state route serves: a copy of the cell, or "{}" when the cell
// is unusable.
std::string read_obs_state(const Cell<std::string>& cell);

}  // namespace vesk
