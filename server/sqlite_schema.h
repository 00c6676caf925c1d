// The SQLite schema of the game server as numbered steps, and the
// statements whose plans matter: the ranking and hall-of-fame queries, which
// each read a partial index in order and stop after their limit. The
// database's user_version records the steps done; the store applies the
// later ones at start (schema_step.h).
//
//   for (const auto& step : sqlite_schema_steps()) if (step.version > done) exec(db, step.sql);
//   prepare(db, ranking_query());  // ?1 = limit
//
// Constants and pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "run_columns.h"
#include "schema_step.h"

namespace vesk::game {

// Every step, oldest first. The first is the schema as it stood before the
// steps were numbered, written so that it also runs on a database made by
// then (whose user_version is 0).
std::span<const SchemaStep> sqlite_schema_steps();

// Live, listed runs by experience; ?1 is the limit.
const std::string& ranking_query();
// Ended runs by experience; ?1 is the limit.
const std::string& hall_of_fame_query();

}  // namespace vesk::game
