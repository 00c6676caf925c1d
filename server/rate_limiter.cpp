#include "rate_limiter.h"

#include <algorithm>

namespace vesk::game {

std::optional<int64_t> RateLimiter::take(const std::string& key, int64_t now_ms) {
  const int64_t full_milli = m_limit.burst * 1000;
  std::lock_guard lock(m_mutex);
  // Buckets that are full again carry no information; drop them now and then.
  if (now_ms - m_last_sweep_ms > 60000) {
    m_last_sweep_ms = now_ms;
    std::erase_if(m_buckets, [&](const auto& entry) {
      return now_ms - entry.second.updated_ms > m_limit.refill_ms * m_limit.burst;
    });
  }
  auto [found, inserted] = m_buckets.try_emplace(key, Bucket{full_milli, now_ms});
  Bucket& bucket = found->second;
  if (!inserted) {
    const int64_t elapsed_ms = std::max<int64_t>(0, now_ms - bucket.updated_ms);
    bucket.tokens_milli =
        std::min(full_milli, bucket.tokens_milli + elapsed_ms * 1000 / m_limit.refill_ms);
    bucket.updated_ms = now_ms;
  }
  if (bucket.tokens_milli >= 1000) {
    bucket.tokens_milli -= 1000;
    return std::nullopt;
  }
  const int64_t missing_milli = 1000 - bucket.tokens_milli;
  return wait_seconds((missing_milli * m_limit.refill_ms + 999) / 1000);
}

void RateLimiter::give_back(const std::string& key) {
  std::lock_guard lock(m_mutex);
  auto found = m_buckets.find(key);
  if (found != m_buckets.end()) {
    found->second.tokens_milli = std::min(m_limit.burst * 1000, found->second.tokens_milli + 1000);
  }
}

RateLimiter& AllowanceBook::limiter(const Allowance& allowance) {
  std::lock_guard lock(m_mutex);
  auto found = m_limiters.find(allowance.name);
  if (found == m_limiters.end()) {
    found = m_limiters.try_emplace(std::string(allowance.name), allowance.limit).first;
  }
  return found->second;
}

std::optional<int64_t> AllowanceBook::take(const Allowance& allowance, std::string_view key,
                                           int64_t now_ms) {
  return limiter(allowance).take(std::string(key), now_ms);
}

void AllowanceBook::give_back(const Allowance& allowance, std::string_view key) {
  limiter(allowance).give_back(std::string(key));
}

}  // namespace vesk::game
