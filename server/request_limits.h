// RequestLimits: every allowance the game server keeps per client, in one
// place. A limit is keyed by run where the request names one (its token, or
// the mailbox it writes to), by the client's address otherwise (see
// client_address.h; an IPv6 client counts by its /64 network). Past an
// allowance an operation answers 429 with `retry_after_seconds`.
//
//   if (auto wait_s = tx.take_allowance(game.limits.action, run.run_id)) ...
//
// The store keeps the buckets (allowance.h): on PostgreSQL every server
// process on the database shares them, so N processes behind one address
// give no client N times its allowance. Each allowance by address keeps
// buckets for at most kClientBuckets clients at once: a few MiB each, and
// far more clients than one server sees within a bucket's refill time.
// Constants; any thread.
#pragma once

#include "allowance.h"

namespace vesk::game {

inline constexpr int64_t kClientBuckets = 65536;

struct RequestLimits {
  // By address. A run is made once per installation: a household or a venue
  // behind one address makes 20 at once, then one every 30 s.
  Allowance create_run{"create_run", RateLimit{20, 30000}, kClientBuckets};
  // Recovery secrets are 256 bits, but guessing costs a database lookup.
  Allowance recover{"recover", RateLimit{10, 6000}, kClientBuckets};
  // Likes and greetings to others' mailboxes.
  Allowance mailbox_send{"mailbox_send", RateLimit{20, 3000}, kClientBuckets};
  // Public codes are typed by hand: 20 at once, then one every 3 s, so
  // guessing codes of 32^8 finds next to nothing.
  Allowance code_lookup{"code_lookup", RateLimit{20, 3000}, kClientBuckets};
  // Friend codes, the same, for all runs behind one address together.
  Allowance friend_connect_by_address{"friend_connect_by_address", RateLimit{60, 1000},
                                      kClientBuckets};

  // By run. One run adds friends by hand: 10 at once, then one every 6 s.
  Allowance friend_connect{"friend_connect", RateLimit{10, 6000}};
  // One mailbox takes 40 items at once from everybody together, then one
  // every 3 s, however many addresses send.
  Allowance mailbox_receive{"mailbox_receive", RateLimit{40, 3000}};
  // Pats, likes and subs: a person clicks about five times a second for a
  // while; the overlay sends up to 25 queued actions in a row when the
  // server is back. 30 at once, then one every 200 ms.
  Allowance action{"action", RateLimit{30, 200}};
};

}  // namespace vesk::game
