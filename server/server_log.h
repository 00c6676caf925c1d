// The game server's failure log: one line per failure on standard error,
// naming what failed and why, never a secret (no tokens, no bodies).
//
//   log_failure("POST /api/runs/action: database or disk is full");
//
// Any thread; each line is written whole by one call.
#pragma once

#include <string_view>

namespace vesk::game {

void log_failure(std::string_view what);

}  // namespace vesk::game
