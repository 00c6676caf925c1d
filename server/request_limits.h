// RequestLimits: every allowance the game server keeps per client, in one
// place. A limit is keyed by run where the request names one (its token, or
// the mailbox it writes to), by the client's address otherwise (see
// client_address.h). Past an allowance an operation answers 429 with
// `retry_after_seconds`.
//
//   if (auto wait_s = game.limits.action.take(run.run_id, now_ms)) return too_many(*wait_s);
//
// The buckets live in this process's memory: several server processes would
// each keep their own, so a shared store for them belongs here too.
// Thread rules: any thread; each limiter locks itself for one bucket update.
#pragma once

#include "rate_limiter.h"

namespace vesk::game {

struct RequestLimits {
  // By address. A run is made once per installation: a household or a venue
  // behind one address makes 20 at once, then one every 30 s.
  RateLimiter create_run{RateLimit{20, 30000}};
  // Recovery secrets are 256 bits, but guessing costs a database lookup.
  RateLimiter recover{RateLimit{10, 6000}};
  // Likes and greetings to others' mailboxes.
  RateLimiter mailbox_send{RateLimit{20, 3000}};
  // Public codes are typed by hand: 20 at once, then one every 3 s, so
  // guessing codes of 32^8 finds next to nothing.
  RateLimiter code_lookup{RateLimit{20, 3000}};
  // Friend codes, the same, for all runs behind one address together.
  RateLimiter friend_connect_by_address{RateLimit{60, 1000}};

  // By run. One run adds friends by hand: 10 at once, then one every 6 s.
  RateLimiter friend_connect{RateLimit{10, 6000}};
  // One mailbox takes 40 items at once from everybody together, then one
  // every 3 s, however many addresses send.
  RateLimiter mailbox_receive{RateLimit{40, 3000}};
  // Pats, likes and subs: a person clicks about five times a second for a
  // while; the overlay sends up to 25 queued actions in a row when the
  // server is back. 30 at once, then one every 200 ms.
  RateLimiter action{RateLimit{30, 200}};
};

}  // namespace vesk::game
