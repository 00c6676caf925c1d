// The SQLite schema of the game server and the statements whose plans
// matter: the ranking and hall-of-fame queries, which each read a partial
// index in order and stop after their limit.
//
//   exec(db, kSchemaSql);
//   prepare(db, ranking_query());  // ?1 = limit
//
// Constants and pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "run_columns.h"

namespace vesk::game {

// Creates the tables and indexes; idempotent. Also drops friendships with
// ended runs, which older versions kept.
extern const char* const kSchemaSql;

// Live, listed runs by experience; ?1 is the limit.
const std::string& ranking_query();
// Ended runs by experience; ?1 is the limit.
const std::string& hall_of_fame_query();

}  // namespace vesk::game
