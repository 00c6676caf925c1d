// Allowance: how many requests of one kind a client may send, kept per key
// (a client's address group or a run's id; request_limits.h lists them).
// The game store keeps the buckets, so that every server process on one
// database counts against the same allowance.
//
//   constexpr Allowance action{"action", RateLimit{.burst = 30, .refill_ms = 200}};
//   if (auto wait_s = tx.take_allowance(action, run.run_id)) return too_many(*wait_s);
//
// A bucket is kept as the time at which it is full again; taking a request
// moves that time on by one refill, which is allowed while it then lies at
// most a whole burst of refills (one window) ahead. A bucket full again
// says nothing and may go. The time is the store's (AllowanceClock), never
// the wall clock of the server process: setting that clock moves no bucket.
// Should the store's own clock go back all the same, a bucket further
// ahead than one window counts as empty: a clock that jumps, either way,
// costs a client at most one window's requests.
//
// Keys that are addresses cost an attacker nothing (one subscriber may own
// thousands of IPv6 networks), so their buckets are bounded: a store keeps
// at most `max_buckets` of an allowance's clients at once, and a client that
// finds no room takes from one bucket that every client without room
// shares. Nobody's bucket is dropped before it is full again, so filling the
// room neither frees the filler from the limit nor gives anyone a fresh
// bucket; new clients then share one allowance until buckets come free.
//
// Plain records; any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vesk::game {

struct RateLimit {
  int64_t burst = 10;        // requests allowed at once
  int64_t refill_ms = 6000;  // one more request allowed after this time
};

struct Allowance {
  const char* name;  // names the bucket family in the store; unique per limit
  RateLimit limit;
  // Clients with a bucket of their own at once; none: one bucket per key
  // without a bound (keys that are runs, as many as there are runs).
  std::optional<int64_t> max_buckets = std::nullopt;
};

// The clock the buckets count by, in milliseconds. Empty: the store's own,
// which no setting of the wall clock moves: this process's steady clock for
// buckets kept in its memory, the database server's clock for buckets that
// every instance on the database shares. Tests of the buckets give theirs.
using AllowanceClock = std::function<int64_t()>;

// The key of the bucket that the clients without room of their own share;
// no address group or run id looks like it.
inline constexpr std::string_view kSharedBucketKey = "*";

// The whole seconds a refused client waits for its next request, from the
// milliseconds until the bucket holds one again; at least one.
inline int64_t wait_seconds(int64_t wait_ms) {
  return wait_ms <= 1000 ? 1 : (wait_ms + 999) / 1000;
}

// Takes one request from the bucket that is full again at `full_at_ms`:
// nullopt when allowed (and the time moved on), else the seconds to wait.
// A bucket further ahead than one window is brought back to it, allowed or
// not.
inline std::optional<int64_t> take_from_bucket(int64_t& full_at_ms, const RateLimit& limit,
                                               int64_t now_ms) {
  const int64_t window_ms = limit.burst * limit.refill_ms;
  full_at_ms = std::min(full_at_ms, now_ms + window_ms);
  const int64_t next_full_at_ms = std::max(full_at_ms, now_ms) + limit.refill_ms;
  const int64_t too_early_ms = next_full_at_ms - now_ms - window_ms;
  if (too_early_ms > 0) {
    return wait_seconds(too_early_ms);
  }
  full_at_ms = next_full_at_ms;
  return std::nullopt;
}

}  // namespace vesk::game
