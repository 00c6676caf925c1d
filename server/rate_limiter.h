// RateLimiter: a token bucket per key in this process's memory, and
// AllowanceBook, one RateLimiter per allowance. The SQLite store keeps its
// allowances here: one process serves a SQLite file.
//
//   RateLimiter limiter(RateLimit{.burst = 10, .refill_ms = 6000});
//   if (auto wait_s = limiter.take(key, now_ms)) return too_many_requests(*wait_s);
//
// Thread rules: any thread; each RateLimiter holds its mutex only for one
// bucket update, the book its own only to find or add a limiter.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "allowance.h"

namespace vesk::game {

class RateLimiter {
 public:
  explicit RateLimiter(RateLimit limit) : m_limit(limit) {}

  // Takes one request of the key; nullopt when allowed, else the whole
  // seconds until the next one is allowed.
  std::optional<int64_t> take(const std::string& key, int64_t now_ms);
  // Gives back one request that take() allowed: what it was taken for was
  // undone.
  void give_back(const std::string& key);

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

class AllowanceBook {
 public:
  std::optional<int64_t> take(const Allowance& allowance, std::string_view key, int64_t now_ms);
  void give_back(const Allowance& allowance, std::string_view key);

 private:
  RateLimiter& limiter(const Allowance& allowance);

  std::mutex m_mutex;
  std::map<std::string, RateLimiter, std::less<>> m_limiters;  // nodes stay put
};

}  // namespace vesk::game
