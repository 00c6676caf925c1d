// RateLimiter: the buckets of one allowance in this process's memory
// (allowance.h), and AllowanceBook, one RateLimiter per allowance on one
// clock. The SQLite store keeps its allowances here: one process serves a
// SQLite file, and its steady clock is the book's unless a test gives one.
//
//   RateLimiter limiter(RateLimit{.burst = 10, .refill_ms = 6000}, 65536);
//   if (auto wait_s = limiter.take(key, now_ms)) return too_many_requests(*wait_s);
//   AllowanceBook book(steady_now_ms);
//   if (auto wait_s = book.take(allowance, key)) ...
//
// Buckets that are full again are dropped once a minute, and when a new
// client finds no room, at most once a second.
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
#include <utility>

#include "allowance.h"

namespace vesk::game {

class RateLimiter {
 public:
  // max_buckets: clients with a bucket of their own at once; none: no bound.
  explicit RateLimiter(RateLimit limit, std::optional<int64_t> max_buckets = std::nullopt)
      : m_limit(limit), m_max_buckets(max_buckets) {}

  // Takes one request of the key; nullopt when allowed, else the whole
  // seconds until the next one is allowed.
  std::optional<int64_t> take(const std::string& key, int64_t now_ms);
  // Gives back one request that take() allowed: what it was taken for was
  // undone.
  void give_back(const std::string& key);
  // The clients that have a bucket of their own.
  size_t bucket_count();

 private:
  bool has_room() const;
  void drop_full_buckets(int64_t now_ms);

  RateLimit m_limit;
  std::optional<int64_t> m_max_buckets;
  std::mutex m_mutex;
  std::unordered_map<std::string, int64_t> m_full_at_ms;  // by key
  int64_t m_shared_full_at_ms = 0;                        // of the clients without room
  int64_t m_last_sweep_ms = 0;
};

class AllowanceBook {
 public:
  explicit AllowanceBook(AllowanceClock clock) : m_clock(std::move(clock)) {}

  std::optional<int64_t> take(const Allowance& allowance, std::string_view key);
  void give_back(const Allowance& allowance, std::string_view key);

 private:
  RateLimiter& limiter(const Allowance& allowance);

  AllowanceClock m_clock;
  std::mutex m_mutex;
  std::map<std::string, RateLimiter, std::less<>> m_limiters;  // nodes stay put
};

}  // namespace vesk::game
