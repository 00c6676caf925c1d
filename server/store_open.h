// Opens the game store that --db names: a PostgreSQL database for a
// "postgresql://" address, else the SQLite file at that path. The
// allowances count by the store's own clock unless one is given
// (allowance.h).
//
//   auto store = open_game_store(options->db);
//   if (!store) { std::cerr << store.error(); return 1; }
//
// Any thread.
#pragma once

#include <memory>
#include <string>

#include "game_store.h"

namespace vesk::game {

Result<std::unique_ptr<GameStore>> open_game_store(const std::string& db,
                                                   AllowanceClock clock = {});

}  // namespace vesk::game
