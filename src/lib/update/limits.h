// The limits of the updater's two downloads, as plain values that every
// platform's HTTP client applies the same way: the largest answer taken (the
// transfer stops when more arrives, before anything is verified), the time
// to connect, the slowest transfer kept alive, and a whole-request limit for
// the manifest. Answers are asked for without content encoding, so the
// bytes counted are the bytes received.
//
//   HttpGetRequest request{..., .limits = kManifestLimits};
//
// Pure values; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace vesk {

struct TransferLimits {
  size_t max_body_bytes = 0;
  std::chrono::seconds connect_timeout{30};
  // Slower than this many bytes per second for the whole window ends it.
  size_t low_speed_bytes_per_second = 1024;
  std::chrono::seconds low_speed_window{30};
  std::optional<std::chrono::seconds> total_timeout;
};

inline constexpr size_t kMiB = 1024 * 1024;

// The release manifest: a small JSON document.
inline constexpr TransferLimits kManifestLimits{
    1 * kMiB, std::chrono::seconds(30), 1024, std::chrono::seconds(30), std::chrono::seconds(120)};

// The package: as long as it keeps coming, however long that takes.
inline constexpr TransferLimits kPackageLimits{512 * kMiB, std::chrono::seconds(30), 1024,
                                               std::chrono::seconds(30), std::nullopt};

}  // namespace vesk
