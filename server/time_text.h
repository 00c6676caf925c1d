// Times of the game server: epoch milliseconds inside, ISO 8601 texts in
// replies ("2026-12-13T14:39:12.000Z", UTC with milliseconds); and the
// steady clock, for spans that a setting of the wall clock must not move.
//
//   int64_t now_ms = system_now_ms();
//   json["hatch_at"] = iso_time(now_ms);
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace vesk::game {

int64_t system_now_ms();

// Milliseconds since some fixed start (the machine's boot); only ever
// forward, whatever the wall clock is set to.
int64_t steady_now_ms();

std::string iso_time(int64_t epoch_ms);

// The ISO text, or JSON null for 0 (no time).
nlohmann::ordered_json iso_time_or_null(int64_t epoch_ms);

// Whole seconds from now until then, a started second counting as whole; 0 when past.
int64_t seconds_until(int64_t then_ms, int64_t now_ms);

}  // namespace vesk::game
