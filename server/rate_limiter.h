// RateLimiter: a token bucket per client address for the operations that
// need no token (recover, sendMailbox), so secrets cannot be guessed and
// mailboxes not flooded.
//
//   RateLimiter limiter(RateLimit{.burst = 10, .refill_ms = 6000});
//   if (auto wait_s = limiter.take(address, now_ms)) return error_reply(429, ...);
//
// Thread rules: any thread; one internal mutex held only for the bucket update.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vesk::game {

struct RateLimit {
  int64_t burst = 10;        // requests allowed at once
  int64_t refill_ms = 6000;  // one more request allowed after this time
};

class RateLimiter {
 public:
  explicit RateLimiter(RateLimit limit) : m_limit(limit) {}

  // Takes one request of the address; nullopt when allowed, else the whole
  // seconds until the next one is allowed.
  std::optional<int64_t> take(const std::string& address, int64_t now_ms);

 private:
  struct Bucket {
    int64_t tokens_milli = 0;  // thousandths of a request
    int64_t updated_ms = 0;
  };

  RateLimit m_limit;
  std::mutex m_mutex;
  std::unordered_map<std::string, Bucket> m_buckets;
  int64_t m_last_sweep_ms = 0;
};

}  // namespace vesk::game
