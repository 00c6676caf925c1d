// The PostgreSQL schema of the game server as numbered steps. The server
// applies at start the steps a database lacks, in order, each once, while
// it holds a lock that other server processes starting at the same time
// wait for; `schema_version` records the steps done.
//
//   for (const auto& step : postgres_schema_steps()) if (step.version > done) exec(step.sql);
//
// Changing the schema means adding a step, never editing a released one.
// Constants; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "schema_step.h"

namespace vesk::game {

// Taken with pg_advisory_xact_lock while the steps run.
inline constexpr int64_t kSchemaLockKey = 0x7665736b5f676d31;  // "vesk_gm1"

// Every step, oldest first.
std::span<const SchemaStep> postgres_schema_steps();

}  // namespace vesk::game
