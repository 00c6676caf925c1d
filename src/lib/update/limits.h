// The limits of the updater's two downloads, as plain values that every
// platform's HTTP client applies the same way: the largest answer taken (the
// transfer stops when more arrives, before anything is verified), the time
// to connect, the slowest transfer kept alive, a whole-request limit for the
// manifest, and for the package a least average rate, which gives it a total
// time that grows with its size. Answers are asked for without content
// encoding, so the bytes counted are the bytes received.
//
//   HttpGetRequest request{..., .limits = kManifestLimits};
//   if (!keeps_average_rate(limits, elapsed, received)) stop();
//
// Pure values and functions; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesk {

struct TransferLimits {
  size_t max_body_bytes = 0;
  std::chrono::seconds connect_timeout{30};
  // Slower than this many bytes per second for the whole window ends it.
  size_t low_speed_bytes_per_second = 1024;
  std::chrono::seconds low_speed_window{30};
  std::optional<std::chrono::seconds> total_timeout;
  // After the grace, the bytes received must keep up with this rate over the
  // time since the grace ended: n bytes may take at most grace + n / rate in
  // all, however steadily they trickle. 0: no such rule.
  size_t min_average_bytes_per_second = 0;
  std::chrono::seconds average_grace{0};
};

inline constexpr size_t kMiB = 1024 * 1024;

// The release manifest: a small JSON document.
inline constexpr TransferLimits kManifestLimits{
    1 * kMiB, std::chrono::seconds(30), 1024, std::chrono::seconds(30), std::chrono::seconds(120),
    0,        std::chrono::seconds(0)};

// The package: one minute, then on average at least 16 kB/s (a 100 MiB
// package may take about 1 hour 47 minutes).
inline constexpr TransferLimits kPackageLimits{
    512 * kMiB, std::chrono::seconds(30), 1024, std::chrono::seconds(30), std::nullopt,
    16 * 1024,  std::chrono::seconds(60)};

// How long after its start a transfer that has brought `received_bytes` may
// go on without more; none without an average rule.
inline std::optional<std::chrono::milliseconds> average_rate_deadline(const TransferLimits& limits,
                                                                      uint64_t received_bytes) {
  if (limits.min_average_bytes_per_second == 0)
    return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(limits.average_grace) +
         std::chrono::milliseconds(received_bytes * 1000 / limits.min_average_bytes_per_second);
}

// Whether a transfer that has run for `elapsed` and brought `received_bytes`
// keeps the least average rate.
inline bool keeps_average_rate(const TransferLimits& limits, std::chrono::milliseconds elapsed,
                               uint64_t received_bytes) {
  auto deadline = average_rate_deadline(limits, received_bytes);
  return !deadline || elapsed < *deadline;
}

}  // namespace vesk
