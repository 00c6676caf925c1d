// RateLimiter: a token bucket per key, a client's address or a run's id
// (request_limits.h says which limit uses which).
//
//   RateLimiter limiter(RateLimit{.burst = 10, .refill_ms = 6000});
//   if (auto wait_s = limiter.take(key, now_ms)) return too_many_requests(*wait_s);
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

  // Takes one request of the key; nullopt when allowed, else the whole
  // seconds until the next one is allowed.
  std::optional<int64_t> take(const std::string& key, int64_t now_ms);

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
