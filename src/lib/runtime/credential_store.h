// CredentialStore: the operating system's safe place for the pages' sign-in
// record, one entry under the target `VeskLumoLumo/RunAuth` whose blob is the
// sign-in text, kept as the exact bytes it was given.
//
//   if (auto written = credentials.write(auth_json); !written)
//     return make_error(std::string(kCredWriteFailedPrefix) + written.error());
//
// Thread rules: main thread (the command bodies); implementations keep no
// state of their own between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/base/result.h"

namespace vesk {

inline constexpr std::string_view kRunAuthTarget = "VeskLumoLumo/RunAuth";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The stored blob; none when there is no entry or it cannot be read.
  virtual std::optional<std::string> read() = 0;
  // Replaces the entry's blob. The error is the system's text for the cause,
  // without any prefix.
  virtual Result<void> write(std::string_view blob) = 0;
  // Deletes the entry; a missing entry or a failed delete is not reported.
  virtual void remove() = 0;
};

}  // namespace vesk
