#include "rate_limiter.h"

namespace vesk::game {

namespace {

constexpr int64_t kSweepPeriodMs = 60000;
// When a new client finds no room: a sweep costs a pass over every bucket.
constexpr int64_t kSweepWhenFullMs = 1000;

}  // namespace

bool RateLimiter::has_room() const {
  return !m_max_buckets || static_cast<int64_t>(m_full_at_ms.size()) < *m_max_buckets;
}

void RateLimiter::drop_full_buckets(int64_t now_ms) {
  m_last_sweep_ms = now_ms;
  std::erase_if(m_full_at_ms, [&](const auto& bucket) { return bucket.second <= now_ms; });
}

std::optional<int64_t> RateLimiter::take(const std::string& key, int64_t now_ms) {
  std::lock_guard lock(m_mutex);
  if (now_ms - m_last_sweep_ms >= kSweepPeriodMs) {
    drop_full_buckets(now_ms);
  }
  auto found = m_full_at_ms.find(key);
  if (found == m_full_at_ms.end()) {
    if (!has_room() && now_ms - m_last_sweep_ms >= kSweepWhenFullMs) {
      drop_full_buckets(now_ms);
    }
    if (!has_room()) {
      return take_from_bucket(m_shared_full_at_ms, m_limit, now_ms);
    }
    found = m_full_at_ms.emplace(key, now_ms).first;
  }
  return take_from_bucket(found->second, m_limit, now_ms);
}

void RateLimiter::give_back(const std::string& key) {
  std::lock_guard lock(m_mutex);
  auto found = m_full_at_ms.find(key);
  if (found != m_full_at_ms.end()) {
    found->second -= m_limit.refill_ms;
  } else if (m_max_buckets) {
    m_shared_full_at_ms -= m_limit.refill_ms;  // where a client without room took it
  }
}

size_t RateLimiter::bucket_count() {
  std::lock_guard lock(m_mutex);
  return m_full_at_ms.size();
}

RateLimiter& AllowanceBook::limiter(const Allowance& allowance) {
  std::lock_guard lock(m_mutex);
  auto found = m_limiters.find(allowance.name);
  if (found == m_limiters.end()) {
    found =
        m_limiters.try_emplace(std::string(allowance.name), allowance.limit, allowance.max_buckets)
            .first;
  }
  return found->second;
}

std::optional<int64_t> AllowanceBook::take(const Allowance& allowance, std::string_view key) {
  return limiter(allowance).take(std::string(key), m_clock());
}

void AllowanceBook::give_back(const Allowance& allowance, std::string_view key) {
  limiter(allowance).give_back(std::string(key));
}

}  // namespace vesk::game
