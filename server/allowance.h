// Allowance: how many requests of one kind a client may send, kept per key
// (a client's address or a run's id; request_limits.h lists them). The game
// store keeps the buckets, so that every server process on one database
// counts against the same allowance.
//
//   constexpr Allowance action{"action", RateLimit{.burst = 30, .refill_ms = 200}};
//   if (auto wait_s = tx.take_allowance(action, run.run_id, now_ms)) return too_many(*wait_s);
//
// Plain records; any thread.
#pragma once

#include <cstdint>

namespace vesk::game {

struct RateLimit {
  int64_t burst = 10;        // requests allowed at once
  int64_t refill_ms = 6000;  // one more request allowed after this time
};

struct Allowance {
  const char* name;  // names the bucket family in the store; unique per limit
  RateLimit limit;
};

// The whole seconds a refused client waits for its next request, from the
// milliseconds until the bucket holds one again; at least one.
inline int64_t wait_seconds(int64_t wait_ms) {
  return wait_ms <= 1000 ? 1 : (wait_ms + 999) / 1000;
}

}  // namespace vesk::game
